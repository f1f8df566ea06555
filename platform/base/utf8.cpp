/*
 * Produces well-formed UTF-8. validUtf8 keeps each valid sequence and puts U+FFFD in place of each
 * bad byte. latin1ToUtf8 maps every byte to the code point of the same value, and appendUtf8
 * encodes one code point in one to four bytes.
 */
#include "platform/base/utf8.h"

namespace platform {

std::string validUtf8(const std::string& s) {
    static constexpr const char* kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t length = 0;
        std::uint32_t min = 0;
        // 0x80–0xC1 and 0xF5 upward leave length 0 and are rejected at once, since they are
        // continuation bytes or could only start overlong forms or values past U+10FFFF.
        if (c < 0x80)
            length = 1;
        else if (c >= 0xC2 && c <= 0xDF)
            length = 2, min = 0x80;
        else if (c >= 0xE0 && c <= 0xEF)
            length = 3, min = 0x800;
        else if (c >= 0xF0 && c <= 0xF4)
            length = 4, min = 0x10000;
        bool ok = length > 0 && i + length <= s.size();
        // The lead keeps its payload bits: for a three-byte lead 0xE2, 0x3F >> 2 = 0x0F leaves
        // 0x2.
        std::uint32_t code = length <= 1 ? c : c & (0x3F >> (length - 1));
        for (std::size_t k = 1; ok && k < length; ++k) {
            const auto next = static_cast<unsigned char>(s[i + k]);
            if ((next & 0xC0) != 0x80) ok = false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not well formed either.
        if (ok && (code < min || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)) ok = false;
        if (ok) {
            out.append(s, i, length);
            i += length;
        } else {
            out += kReplacement;
            // Only one byte is skipped, so the next one is examined afresh. A trailing "\xE2\x82"
            // gives two replacements.
            ++i;
        }
    }
    return out;
}

std::string latin1ToUtf8(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (const char ch : s) appendUtf8(out, static_cast<unsigned char>(ch));
    return out;
}

// code must not exceed 0x10FFFF. For example, U+00E9 gives 0xC3 0xA9.
void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace platform
