/*
 * Converts rectangles to and from the four-entry dictionary form used in frame-information
 * attachments. Reading gives nothing for a value that is not a dictionary, or for any missing or
 * boolean entry.
 */
#include "platform/screencapture/sample_buffer.h"

namespace platform {

Dictionary rectDictionary(const Rect& r) {
    return Dictionary{{"X", Value(r.minX())},
                      {"Y", Value(r.minY())},
                      {"Width", Value(r.width())},
                      {"Height", Value(r.height())}};
}

std::optional<Rect> rectFromDictionary(const Value& v) {
    const Dictionary* d = v.dictionary();
    if (d == nullptr) return std::nullopt;
    auto number = [d](const char* key) -> std::optional<double> {
        const auto it = d->find(key);
        if (it == d->end() || it->second.kind() == Value::Kind::Boolean) return std::nullopt;
        return it->second.toDouble();
    };
    const auto x = number("X");
    const auto y = number("Y");
    const auto w = number("Width");
    const auto h = number("Height");
    // One missing entry makes the whole rectangle absent; no zero is filled in.
    if (!x || !y || !w || !h) return std::nullopt;
    return Rect{*x, *y, *w, *h};
}

}  // namespace platform
