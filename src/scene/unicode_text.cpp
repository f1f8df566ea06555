/*
 * Splits UTF-8 text into user-perceived characters and brings it into canonical composition, both
 * through utf8proc. `characters` walks the text one code point at a time and asks utf8proc whether
 * a cluster ends between two neighbours. `composed` lets utf8proc build a new NFC string and
 * copies it out.
 */
#include "src/scene/unicode_text.h"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>

namespace vantorel::unicode_text {

std::vector<std::string_view> characters(std::string_view text) {
    std::vector<std::string_view> out;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    std::size_t start = 0, i = 0;
    utf8proc_int32_t previous = -1;
    utf8proc_int32_t state = 0;
    while (i < text.size()) {
        utf8proc_int32_t codePoint = 0;
        const auto length =
            utf8proc_iterate(bytes + i, static_cast<utf8proc_ssize_t>(text.size() - i), &codePoint);
        // On an invalid sequence, the pending cluster is closed and the bad byte becomes a cluster
        // of its own. The break state is then reset, so the next code point starts fresh with no
        // break test against what came before. For example, "a\xFFb" gives "a", "\xFF", "b".
        if (length < 1) {
            if (i > start) out.push_back(text.substr(start, i - start));
            out.push_back(text.substr(i, 1));
            start = ++i;
            previous = -1;
            state = 0;
            continue;
        }
        // The break test runs from the second code point of a run onward. `state` carries between
        // calls so utf8proc can apply rules that span more than two code points, so it must start
        // at 0 for each run.
        if (previous >= 0 && utf8proc_grapheme_break_stateful(previous, codePoint, &state)) {
            out.push_back(text.substr(start, i - start));
            start = i;
        }
        previous = codePoint;
        i += static_cast<std::size_t>(length);
    }
    if (i > start) out.push_back(text.substr(start, i - start));
    return out;
}

std::string composed(std::string_view text) {
    utf8proc_uint8_t* result = nullptr;
    // With a length given, NUL bytes inside the text are characters like any other.
    const auto length = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                     static_cast<utf8proc_ssize_t>(text.size()), &result,
                                     static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    // utf8proc allocates `result` with malloc, and this owner frees it on every return path,
    // including failure. A negative length is an error code, in which case the input comes back
    // unchanged.
    const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(result, &std::free);
    if (length < 0 || !result) return std::string(text);
    return std::string(reinterpret_cast<const char*>(result), static_cast<std::size_t>(length));
}

}  // namespace vantorel::unicode_text
