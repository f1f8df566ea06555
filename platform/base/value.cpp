/*
 * Implements the dynamic Value: building collections, typed access, exact number conversions,
 * readable rendering and deep equality. kind() is the variant's alternative index, so Kind's order
 * must stay the order of data_'s alternatives. Collections sit behind shared pointers to const, so
 * copies of a Value share one collection that nothing modifies, and equality compares contents
 * rather than pointers. formatNumber and quoteText are free helpers that describe uses and that
 * the defaults file also writes through.
 */
#include "platform/base/value.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace platform {

// The collection is moved into a new shared block; any Value copied afterwards points at that same
// block.
Value::Value(Dictionary v) : data_(std::make_shared<const Dictionary>(std::move(v))) {}
Value::Value(List v) : data_(std::make_shared<const List>(std::move(v))) {}

// Null for every kind but Dictionary; describe and operator== dereference it only after checking
// the kind.
const Dictionary* Value::dictionary() const {
    const auto* p = std::get_if<std::shared_ptr<const Dictionary>>(&data_);
    return p ? p->get() : nullptr;
}

const List* Value::list() const {
    const auto* p = std::get_if<std::shared_ptr<const List>>(&data_);
    return p ? p->get() : nullptr;
}

// Booleans count as 0 and 1. An integer beyond 2^53 may round: 2^53+1 reads as 2^53.
std::optional<double> Value::toDouble() const {
    switch (kind()) {
        case Kind::Integer: return static_cast<double>(std::get<std::int64_t>(data_));
        case Kind::Double: return std::get<double>(data_);
        case Kind::Boolean: return std::get<bool>(data_) ? 1.0 : 0.0;
        default: return std::nullopt;
    }
}

std::optional<std::int64_t> Value::toInteger() const {
    switch (kind()) {
        case Kind::Integer: return std::get<std::int64_t>(data_);
        case Kind::Boolean: return std::get<bool>(data_) ? 1 : 0;
        case Kind::Double: {
            const double d = std::get<double>(data_);
            // 2^63 itself does not fit; every double below it with no fraction does.
            constexpr double limit = 9223372036854775808.0;
            // Traced: 3.0 gives 3; 2.5, NaN and infinity give nothing; -2^63 is the lowest
            // accepted value, since only values below it fail.
            if (!std::isfinite(d) || d != std::trunc(d) || d >= limit || d < -limit) return std::nullopt;
            return static_cast<std::int64_t>(d);
        }
        default: return std::nullopt;
    }
}

std::optional<bool> Value::toBoolean() const {
    const auto d = toDouble();
    if (!d) return std::nullopt;
    if (*d == 0.0) return false;
    if (*d == 1.0) return true;
    return std::nullopt;
}

std::string formatNumber(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    if (v == 0) return "0";  // also -0
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, res.ptr);
    // to_chars picks exponent form for very large or small values; keep plain form for the
    // ranges the program prints, where plain is no longer than needed.
    if (s.find('e') != std::string::npos && std::fabs(v) >= 1e-6 && std::fabs(v) < 1e21) {
        res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
        s.assign(buf, res.ptr);
    }
    return s;
}

std::string Value::kindName(Kind kind) {
    switch (kind) {
        case Kind::Integer: return "int";
        case Kind::Double: return "double";
        case Kind::Boolean: return "bool";
        case Kind::Text: return "string";
        case Kind::Date: return "date";
        case Kind::Dictionary: return "dictionary";
        case Kind::List: return "list";
    }
    return "?";
}

// Bytes are read unsigned so that UTF-8 bytes above 0x7f pass the control test and go through
// unchanged. Example: byte 0x1b becomes \x1b, its high and low four bits each picking one hex
// digit.
std::string quoteText(std::string_view text) {
    static const char* const hex = "0123456789abcdef";
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += "\\x";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + '"';
}

std::string Value::describe() const {
    switch (kind()) {
        case Kind::Integer: return std::to_string(std::get<std::int64_t>(data_));
        case Kind::Double: return formatNumber(std::get<double>(data_));
        case Kind::Boolean: return std::get<bool>(data_) ? "true" : "false";
        case Kind::Text: return quoteText(std::get<std::string>(data_));
        // The seconds go through formatNumber, so Date{0} renders as date(0).
        case Kind::Date: return "date(" + formatNumber(std::get<Date>(data_).secondsSince1970) + ")";
        case Kind::Dictionary: {
            std::string out = "{";
            bool first = true;
            // Entries come in the map's sorted key order, with keys unquoted and values rendered
            // recursively.
            for (const auto& [k, v] : *dictionary()) {
                if (!first) out += ", ";
                first = false;
                out += k + "=" + v.describe();
            }
            return out + "}";
        }
        case Kind::List: {
            std::string out = "[";
            bool first = true;
            for (const auto& v : *list()) {
                if (!first) out += ", ";
                first = false;
                out += v.describe();
            }
            return out + "]";
        }
    }
    return "";
}

// Values of different kinds never compare equal, so Value(1) differs from Value(1.0). Collections
// are compared by their contents, because comparing data_ would compare only the shared pointers.
bool operator==(const Value& a, const Value& b) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case Value::Kind::Dictionary: return *a.dictionary() == *b.dictionary();
        case Value::Kind::List: return *a.list() == *b.list();
        default: return a.data_ == b.data_;
    }
}

}  // namespace platform
