/*
 * Turns one element of the window list into a WindowEntry. The local find maps a missing key to
 * null, and wholeNumber and textValue build typed reads on top of it. WindowEntry::read applies
 * those reads to the entry and to its nested bounds dictionary. A missing or mistyped field takes
 * a fixed fallback rather than failing the read; only a non-dictionary element or a missing bounds
 * dictionary gives no entry.
 */
#include "src/windowmodel/window_entry.h"

namespace vantorel {

namespace {

const platform::Value* find(const platform::Dictionary& dictionary, const char* key) {
    const auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : &it->second;
}

}  // namespace

std::optional<std::int64_t> wholeNumber(const platform::Dictionary& dictionary, const char* key) {
    const platform::Value* v = find(dictionary, key);
    // A Boolean is refused before toInteger is asked, so a flag never passes as a number.
    if (!v || v->kind() == platform::Value::Kind::Boolean) return std::nullopt;
    return v->toInteger();
}

std::optional<std::string> textValue(const platform::Dictionary& dictionary, const char* key) {
    const platform::Value* v = find(dictionary, key);
    if (!v || !v->text()) return std::nullopt;
    return *v->text();
}

std::optional<WindowEntry> WindowEntry::read(const platform::Value& element) {
    using namespace window_keys;
    const platform::Dictionary* d = element.dictionary();
    if (!d) return std::nullopt;
    const platform::Value* boundsValue = find(*d, kBounds);
    const platform::Dictionary* b = boundsValue ? boundsValue->dictionary() : nullptr;
    if (!b) return std::nullopt;

    // A bounds side that is missing or not whole becomes 0, so bounds holding only X 10 and Y 20
    // give a 0 by 0 rect at (10, 20).
    auto side = [b](const char* key) { return static_cast<double>(wholeNumber(*b, key).value_or(0)); };
    WindowEntry entry;
    entry.dictionary = d;
    entry.ownerPID = wholeNumber(*d, kOwnerPID);
    entry.ownerName = textValue(*d, kOwnerName);
    entry.isOnscreen = wholeNumber(*d, kIsOnscreen).value_or(0);
    entry.layer = wholeNumber(*d, kLayer).value_or(-1);
    entry.name = textValue(*d, kName);
    entry.number = wholeNumber(*d, kNumber).value_or(-1);
    entry.bounds = platform::Rect{side(kX), side(kY), side(kWidth), side(kHeight)};
    return entry;
}

}  // namespace vantorel
