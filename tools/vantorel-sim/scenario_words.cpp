/*
 * Turns a scenario line into words, and words into typed values. splitWords scans the line left to
 * right and builds each Word as bare text, as a quoted text with its escapes resolved, or as
 * key=value. It stops at a '#' that begins a word. The parse functions check a word's text and
 * throw ScenarioError with a message that names the value. Points and rectangles are split at
 * commas, and each part goes through parseNumber and a coordinate bound. quoted and wordOrQuoted
 * go the other way and write a text back as a scenario word.
 */
#include "tools/vantorel-sim/scenario_words.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/base/value.h"

namespace vantorel::sim {

// A quoted value is escaped again through quoted(), so its escapes come out in that function's
// form rather than as they were typed; a key is put back in front of '='.
std::string Word::written() const {
    std::string value = quoted ? sim::quoted(text) : text;
    return hasKey ? key + "=" + value : value;
}

std::vector<Word> splitWords(std::string_view line) {
    std::vector<Word> words;
    std::size_t i = 0;
    // '\r' counts as a blank, so a line that still carries a carriage return before its end loses
    // it like trailing space.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (i < line.size()) {
        while (i < line.size() && blank(line[i])) ++i;
        if (i >= line.size()) break;
        // '#' starts a comment only as the first character of a word; in a#b or inside quotes it
        // stays part of the text.
        if (line[i] == '#') break;
        Word w;
        // A quote may open only a fresh value, which is at the start of the word or right after
        // '=': key="a b" is accepted, ab"c" throws.
        bool valueStarted = false;  // something of the current value has been read
        while (i < line.size() && !blank(line[i])) {
            const char c = line[i];
            if (c == '"') {
                if (valueStarted) throw ScenarioError("a quote in the middle of a word");
                ++i;
                bool closed = false;
                while (i < line.size()) {
                    const char q = line[i++];
                    if (q == '"') {
                        closed = true;
                        break;
                    }
                    if (q != '\\') {
                        w.text += q;
                        continue;
                    }
                    // A backslash at the very end of the line leaves closed false, so the word is
                    // reported as a quoted text that does not end.
                    if (i >= line.size()) break;
                    const char e = line[i++];
                    switch (e) {
                        case '"':
                            w.text += '"';
                            break;
                        case '\\':
                            w.text += '\\';
                            break;
                        case 'n':
                            w.text += '\n';
                            break;
                        case 't':
                            w.text += '\t';
                            break;
                        case 'x': {
                            auto hex = [](char h) -> int {
                                if (h >= '0' && h <= '9') return h - '0';
                                if (h >= 'a' && h <= 'f') return h - 'a' + 10;
                                if (h >= 'A' && h <= 'F') return h - 'A' + 10;
                                return -1;
                            };
                            // \x needs exactly two hex digits, in either case; for \x41, hi is 4
                            // and lo is 1, giving the byte 4*16+1 = 65. A digit missing at the
                            // line's end reads as -1 and throws.
                            const int hi = i < line.size() ? hex(line[i]) : -1;
                            const int lo = i + 1 < line.size() ? hex(line[i + 1]) : -1;
                            if (hi < 0 || lo < 0) throw ScenarioError("a bad \\x escape in a quoted text");
                            w.text += static_cast<char>(hi * 16 + lo);
                            i += 2;
                            break;
                        }
                        default:
                            throw ScenarioError(std::string("an unknown escape \\") + e +
                                                " in a quoted text");
                    }
                }
                if (!closed) throw ScenarioError("a quoted text that does not end");
                // The closing quote must end the word, so "a"b is rejected; because of this, a
                // quoted word never goes back into the outer loop.
                if (i < line.size() && !blank(line[i]))
                    throw ScenarioError("text right after a closing quote");
                w.quoted = true;
                valueStarted = true;
                continue;
            }
            // Only the first '=' splits a word, because hasKey is then set: in a=b=c the key is a
            // and the value is b=c. An empty key ("=x") throws, while "a=" gives key a with an
            // empty value.
            if (c == '=' && !w.hasKey && !w.quoted) {
                if (w.text.empty()) throw ScenarioError("'=' without a key before it");
                w.key = std::move(w.text);
                w.text.clear();
                w.hasKey = true;
                valueStarted = false;
                ++i;
                continue;
            }
            w.text += c;
            valueStarted = true;
            ++i;
        }
        words.push_back(std::move(w));
    }
    return words;
}

namespace {

// For example, bad("pid", "x", "a whole number") throws "bad pid 'x': expected a whole number".
[[noreturn]] void bad(std::string_view what, std::string_view text, std::string_view expected) {
    throw ScenarioError("bad " + std::string(what) + " '" + std::string(text) + "': expected " +
                        std::string(expected));
}

// Decimal: an optional minus, digits, and optionally a point and more digits.
bool isDecimal(std::string_view t) {
    // Accepts "-3" and "0.5"; rejects "+1", ".5", "1.", "1e3" and "", so exponent forms never
    // reach from_chars.
    std::size_t i = 0;
    if (i < t.size() && t[i] == '-') ++i;
    const std::size_t intStart = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    if (i == intStart) return false;
    if (i < t.size() && t[i] == '.') {
        ++i;
        const std::size_t fracStart = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        if (i == fracStart) return false;
    }
    return i == t.size();
}

// Empty parts are kept: "1,,2" gives three parts with an empty one in the middle, which
// parseNumber then rejects, and "" gives one empty part.
std::vector<std::string_view> splitCommas(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        parts.push_back(
            text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return parts;
}

}  // namespace

// A very long run of digits passes isDecimal but does not fit a double; from_chars then reports an
// error and the second message is given.
double parseNumber(std::string_view text, std::string_view what) {
    double v = 0;
    if (!isDecimal(text)) bad(what, text, "a decimal number such as -3 or 0.5");
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    if (res.ec != std::errc{} || !std::isfinite(v)) bad(what, text, "a decimal number of a sensible size");
    return v;
}

// "-0" passes, since -0.0 < 0 is false.
double parseNonNegative(std::string_view text, std::string_view what) {
    const double v = parseNumber(text, what);
    if (v < 0) throw ScenarioError("a negative " + std::string(what) + " '" + std::string(text) + "'");
    return v;
}

// The ptr check rejects trailing text such as "12x", and a leading '+' or blank fails at once.
// Values beyond the int64 range give result_out_of_range.
std::int64_t parseInteger(std::string_view text, std::string_view what) {
    std::int64_t v = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || res.ec != std::errc{} || res.ptr != text.data() + text.size())
        bad(what, text, "a whole number");
    return v;
}

// The range is checked in int64 before narrowing, so 0, -1 or 4294967296 are rejected rather than
// wrapped by the cast.
std::uint32_t parseId(std::string_view text, std::string_view what) {
    const std::int64_t v = parseInteger(text, what);
    if (v < 1 || v > std::numeric_limits<std::uint32_t>::max()) bad(what, text, "a positive whole number");
    return static_cast<std::uint32_t>(v);
}

// Same as parseId, but bounded by the int32 maximum, 2147483647.
std::int32_t parsePid(std::string_view text) {
    const std::int64_t v = parseInteger(text, "pid");
    if (v < 1 || v > std::numeric_limits<std::int32_t>::max()) bad("pid", text, "a positive whole number");
    return static_cast<std::int32_t>(v);
}

namespace {
// Far beyond any desktop, and small enough that pixel arithmetic never overflows.
constexpr double kCoordinateLimit = 1e7;

// The message quotes the whole text, not only the failing part, so for "5,20000000" it names the
// whole point.
double coordinate(std::string_view part, std::string_view text, std::string_view what) {
    const double v = parseNumber(part, what);
    if (std::fabs(v) > kCoordinateLimit)
        throw ScenarioError(std::string(what) + " '" + std::string(text) + "' lies beyond 10000000 points");
    return v;
}
}  // namespace

// Exactly two parts: "1" and "1,2,3" are both rejected.
platform::Point parsePoint(std::string_view text, std::string_view what) {
    const auto parts = splitCommas(text);
    if (parts.size() != 2) bad(what, text, "a point x,y");
    return platform::Point{coordinate(parts[0], text, what), coordinate(parts[1], text, what)};
}

// Width and height are parsed and checked before x and y, so a bad size is reported ahead of a bad
// origin. A negative origin is allowed.
platform::Rect parseRect(std::string_view text, std::string_view what) {
    const auto parts = splitCommas(text);
    if (parts.size() != 4) bad(what, text, "a rectangle x,y,w,h");
    const double w = coordinate(parts[2], text, what);
    const double h = coordinate(parts[3], text, what);
    if (w < 0 || h < 0)
        throw ScenarioError("a negative size in " + std::string(what) + " '" + std::string(text) + "'");
    return platform::Rect{coordinate(parts[0], text, what), coordinate(parts[1], text, what), w, h};
}

// Exactly '#' and six hex digits in either case, combined in pairs as hi*16+lo: "#0a10ff" gives
// 10, 16, 255.
platform::sim::Rgb parseColor(std::string_view text, std::string_view what) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (text.size() != 7 || text[0] != '#') bad(what, text, "a colour #rrggbb");
    int v[6];
    for (int i = 0; i < 6; ++i) {
        v[i] = hex(text[std::size_t(i) + 1]);
        if (v[i] < 0) bad(what, text, "a colour #rrggbb");
    }
    return platform::sim::Rgb{std::uint8_t(v[0] * 16 + v[1]), std::uint8_t(v[2] * 16 + v[3]),
                              std::uint8_t(v[4] * 16 + v[5])};
}

std::string quoted(std::string_view text) { return platform::quoteText(text); }

// Text stays bare only if it is non-empty, does not start with '#', and contains none of the
// characters splitWords would split at, escape or take as a key: control bytes, space, DEL, '"',
// '\\' and '='. Bytes from 0x80 up stay bare because c is unsigned.
std::string wordOrQuoted(std::string_view text) {
    bool plain = !text.empty() && text[0] != '#';
    for (unsigned char c : text)
        if (c <= 0x20 || c == '"' || c == '\\' || c == '=' || c == 0x7f) plain = false;
    return plain ? std::string(text) : quoted(text);
}

}  // namespace vantorel::sim
