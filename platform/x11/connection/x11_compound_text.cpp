#include "platform/x11/connection/x11_compound_text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/x11/connection/x11_property.h"

namespace platform::x11 {

namespace {

constexpr char kEscape = 0x1B;
constexpr unsigned char kControlSequence = 0x9B;
constexpr const char* kReplacement = "\xEF\xBF\xBD";

// A character set designated to one half of the code table.
enum class Set {
    Ascii,
    JisRoman,     // JIS X 0201 left half: ASCII with the yen sign and the overline
    JisKatakana,  // JIS X 0201 right half: the half-width katakana
    Iconv,        // a set iconv converts (one or two bytes a character, high bit set)
    Unknown,      // designated but not known here: each character is replaced by U+FFFD
};

struct Half {
    Set set = Set::Ascii;
    const char* encoding = nullptr;  // for Set::Iconv
    int width = 1;                   // bytes per character
};

// Converts `in` from `encoding` to UTF-8; what iconv cannot read becomes U+FFFD, one a
// character of `width` bytes.
void convert(const char* encoding, const std::string& in, int width, std::string& out) {
    if (in.empty()) return;
    const iconv_t cd = ::iconv_open("UTF-8", encoding);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        for (std::size_t i = 0; i < in.size(); i += static_cast<std::size_t>(width)) out += kReplacement;
        return;
    }
    char* from = const_cast<char*>(in.data());
    std::size_t left = in.size();
    char buffer[256];
    while (left > 0) {
        char* to = buffer;
        std::size_t room = sizeof buffer;
        const std::size_t done = ::iconv(cd, &from, &left, &to, &room);
        out.append(buffer, static_cast<std::size_t>(to - buffer));
        if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // A character it cannot read: replaced, and the reading goes on after it.
            const std::size_t skip = std::min(left, static_cast<std::size_t>(width));
            from += skip, left -= skip;
            out += kReplacement;
            ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    ::iconv_close(cd);
}

// The 96-character sets by the final byte of their designation (ESC - F).
const char* set96(char final) {
    switch (final) {
        case 'A':
            return "ISO-8859-1";
        case 'B':
            return "ISO-8859-2";
        case 'C':
            return "ISO-8859-3";
        case 'D':
            return "ISO-8859-4";
        case 'F':
            return "ISO-8859-7";
        case 'G':
            return "ISO-8859-6";
        case 'H':
            return "ISO-8859-8";
        case 'L':
            return "ISO-8859-5";
        case 'M':
            return "ISO-8859-9";
        case 'T':
            return "TIS-620";
        case 'V':
            return "ISO-8859-10";
        case 'Y':
            return "ISO-8859-13";
        case '_':
            return "ISO-8859-14";
        case 'b':
            return "ISO-8859-15";
        case 'f':
            return "ISO-8859-16";
        default:
            return nullptr;
    }
}

// The two-byte sets (ESC $ ( F, ESC $ ) F), read in their EUC form (both bytes' high bit set).
const char* set94x94(char final) {
    switch (final) {
        case 'A':
            return "EUC-CN";
        case '@':
        case 'B':
            return "EUC-JP";
        case 'C':
            return "EUC-KR";
        default:
            return nullptr;
    }
}

Half designate94(char final) {
    if (final == 'B') return {Set::Ascii};
    if (final == 'J') return {Set::JisRoman};
    if (final == 'I') return {Set::JisKatakana};
    return {Set::Unknown};
}

Half iconvHalf(const char* encoding, int width) {
    return encoding != nullptr ? Half{Set::Iconv, encoding, width} : Half{Set::Unknown, nullptr, width};
}

class Decoder {
public:
    explicit Decoder(std::string_view in) : in_(in) {}

    std::string run() {
        while (at_ < in_.size()) {
            const auto c = static_cast<unsigned char>(in_[at_]);
            if (c == static_cast<unsigned char>(kEscape)) {
                escape();
            } else if (c == kControlSequence) {
                // A direction mark (CSI 1 ], CSI 2 ], CSI ]): parameters, then a final byte.
                flush();
                ++at_;
                while (at_ < in_.size() && !(in_[at_] >= 0x40 && in_[at_] <= 0x7E)) ++at_;
                ++at_;
            } else if (c == '\t' || c == '\n' || c == ' ') {
                flush();
                out_ += static_cast<char>(c);
                ++at_;
            } else if ((c > 0x20 && c < 0x7F) || c >= 0xA0) {
                character(c >= 0x80 ? gr_ : gl_, c);
            } else {
                ++at_;  // other control characters carry nothing to show
            }
        }
        flush();
        return std::move(out_);
    }

private:
    void character(const Half& half, unsigned char c) {
        if (&half != pendingHalf_) flush();
        switch (half.set) {
            case Set::Ascii:
                out_ += static_cast<char>(c & 0x7F);
                break;
            case Set::JisRoman:
                if ((c & 0x7F) == 0x5C)
                    appendUtf8(out_, 0xA5);
                else if ((c & 0x7F) == 0x7E)
                    appendUtf8(out_, 0x203E);
                else
                    out_ += static_cast<char>(c & 0x7F);
                break;
            case Set::JisKatakana:
                if ((c | 0x80) >= 0xA1 && (c | 0x80) <= 0xDF)
                    appendUtf8(out_, 0xFF61 + ((c | 0x80) - 0xA1));
                else
                    out_ += kReplacement;
                break;
            case Set::Iconv:
            case Set::Unknown:
                pendingHalf_ = &half;
                pending_ += static_cast<char>(c | 0x80);
                break;
        }
        ++at_;
    }

    void flush() {
        if (pendingHalf_ != nullptr && pendingHalf_->set == Set::Iconv) {
            convert(pendingHalf_->encoding, pending_, pendingHalf_->width, out_);
        } else if (pendingHalf_ != nullptr) {
            const auto width = static_cast<std::size_t>(pendingHalf_->width);
            for (std::size_t i = 0; i < pending_.size(); i += width) out_ += kReplacement;
        }
        pending_.clear();
        pendingHalf_ = nullptr;
    }

    char next() { return at_ < in_.size() ? in_[at_++] : '\0'; }

    void escape() {
        flush();
        const std::size_t start = at_++;
        const char first = next();
        if (first == '(') {
            gl_ = designate94(next());
        } else if (first == ')') {
            gr_ = designate94(next());
        } else if (first == '-') {
            gr_ = iconvHalf(set96(next()), 1);
        } else if (first == '$') {
            char which = next();
            char final = which;
            if (which == '(' || which == ')') final = next();
            (which == ')' ? gr_ : gl_) = iconvHalf(set94x94(final), 2);
        } else if (first == '%' && at_ < in_.size() && in_[at_] == 'G') {
            ++at_;
            utf8Segment();
        } else if (first == '%' && at_ < in_.size() && in_[at_] == '/') {
            ++at_;
            namedSegment();
        } else {
            // Not known here: its intermediate bytes and its final byte are passed over.
            at_ = start + 1;
            while (at_ < in_.size() && in_[at_] >= 0x20 && in_[at_] <= 0x2F) ++at_;
            if (at_ < in_.size()) ++at_;
        }
    }

    // UTF-8 up to ESC % @ (or the end).
    void utf8Segment() {
        const std::size_t end = in_.find("\x1b%@", at_);
        const std::size_t stop = end == std::string_view::npos ? in_.size() : end;
        out_ += validUtf8(std::string(in_.substr(at_, stop - at_)));
        at_ = end == std::string_view::npos ? in_.size() : end + 3;
    }

    // ESC % / F M L, then M L bytes: the encoding's name, STX, and the text in it.
    void namedSegment() {
        if (at_ + 3 > in_.size()) {
            at_ = in_.size();
            return;
        }
        const int width = in_[at_] >= '1' && in_[at_] <= '4' ? in_[at_] - '0' : 1;
        const auto m = static_cast<unsigned char>(in_[at_ + 1]), l = static_cast<unsigned char>(in_[at_ + 2]);
        at_ += 3;
        const std::size_t length = m >= 0x80 && l >= 0x80 ? (m - 0x80) * 0x80u + (l - 0x80) : 0;
        const std::string_view segment = in_.substr(at_, std::min(length, in_.size() - at_));
        at_ += segment.size();
        const std::size_t stx = segment.find('\x02');
        if (stx == std::string_view::npos) return;
        std::string name(segment.substr(0, stx));
        const std::string text(segment.substr(stx + 1));
        // X names encodings by charset registry and encoding ("big5-0", "iso8859-14").
        if (name.size() > 2 && name.compare(name.size() - 2, 2, "-0") == 0) name.resize(name.size() - 2);
        convert(name.c_str(), text, width, out_);
    }

    std::string_view in_;
    std::size_t at_ = 0;
    Half gl_{Set::Ascii};
    Half gr_{Set::Iconv, "ISO-8859-1", 1};
    std::string out_;
    std::string pending_;
    const Half* pendingHalf_ = nullptr;  // the half of the characters in pending_
};

}  // namespace

std::string compoundTextToUtf8(std::string_view bytes) { return Decoder(bytes).run(); }

}  // namespace platform::x11
