/*
 * Reads window properties and turns them into numbers, bytes or UTF-8 text. A PropertyRequest
 * sends GetProperty when it is made and collects the reply once in get(), so several requests can
 * be in flight before any reply is awaited. Property's typed readers return nothing unless the
 * reply's type and format match. Text is taken as UTF8_STRING, then STRING read as Latin-1, then
 * COMPOUND_TEXT, and ill-formed UTF-8 is repaired with U+FFFD.
 */
#include "platform/x11/x11_property.h"

#include "platform/x11/x11_compound_text.h"
#include "platform/x11/x11_connection.h"

namespace platform::x11 {

// Format 32 items are read as 32-bit values.
std::optional<std::vector<std::uint32_t>> Property::values(xcb_atom_t type) const {
    if (!present() || reply_->type != type || reply_->format != 32) return std::nullopt;
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply_.get()));
    // The value length is counted in bytes, so 12 bytes make 3 items.
    const auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply_.get())) / 4;
    return std::vector<std::uint32_t>(data, data + count);
}

std::optional<std::uint32_t> Property::value(xcb_atom_t type) const {
    const auto all = values(type);
    // An empty property gives no value rather than a zero.
    if (!all || all->empty()) return std::nullopt;
    return all->front();
}

// The bytes are returned as they are, embedded NULs included, with no check of their encoding.
std::optional<std::string> Property::bytes(xcb_atom_t type) const {
    if (!present() || reply_->type != type || reply_->format != 8) return std::nullopt;
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply_.get()));
    return std::string(data, static_cast<std::size_t>(xcb_get_property_value_length(reply_.get())));
}

// The request is sent here, with delete off and offset 0. maxItems counts 32-bit units as the
// protocol does, so 2 allows up to 8 bytes of format 8 data.
PropertyRequest::PropertyRequest(X11Connection& connection, xcb_window_t window, xcb_atom_t property,
                                 std::uint32_t maxItems)
    : connection_(connection.xcb()),
      cookie_(xcb_get_property(connection_, 0, window, property, XCB_ATOM_ANY, 0, maxItems)) {}

Property PropertyRequest::get() {
    // A reply can be collected only once per cookie, so later calls return an empty Property.
    if (taken_) return Property{};
    taken_ = true;
    return Property(XcbPtr<xcb_get_property_reply_t>(xcb_get_property_reply(connection_, cookie_, nullptr)));
}

// Sending and collecting at once makes this a full round trip.
Property readProperty(X11Connection& connection, xcb_window_t window, xcb_atom_t property,
                      std::uint32_t maxItems) {
    return PropertyRequest(connection, window, property, maxItems).get();
}

std::optional<std::string> textOf(X11Connection& connection, const Property& property) {
    if (!property.present()) return std::nullopt;
    // Both atoms are looked up by name on each call.
    return textOf(property, connection.atom("UTF8_STRING"), connection.atom("COMPOUND_TEXT"));
}

std::optional<std::string> textOf(const Property& property, xcb_atom_t utf8String, xcb_atom_t compoundText) {
    if (!property.present()) return std::nullopt;
    // A UTF8_STRING is still checked, since a property's type does not prove its bytes are well
    // formed.
    if (const auto utf8 = property.bytes(utf8String)) return validUtf8(*utf8);
    if (const auto latin1 = property.bytes(XCB_ATOM_STRING)) return latin1ToUtf8(*latin1);
    if (const auto compound = property.bytes(compoundText)) return compoundTextToUtf8(*compound);
    return std::nullopt;
}

std::string validUtf8(const std::string& s) {
    static constexpr const char* kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t length = 0;
        std::uint32_t min = 0;
        // Lead bytes C0, C1, F5–FF and stray continuation bytes keep length 0 and so are rejected.
        if (c < 0x80)
            length = 1;
        else if (c >= 0xC2 && c <= 0xDF)
            length = 2, min = 0x80;
        else if (c >= 0xE0 && c <= 0xEF)
            length = 3, min = 0x800;
        else if (c >= 0xF0 && c <= 0xF4)
            length = 4, min = 0x10000;
        bool ok = length > 0 && i + length <= s.size();
        // The lead byte keeps 5, 4 or 3 payload bits for lengths 2, 3 or 4, from masks 0x1F, 0x0F
        // and 0x07.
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
            // Each bad byte gets its own replacement, and decoding resumes at the next byte. A
            // trailing E2 82 becomes two U+FFFD: E2 is short of bytes, and 82 alone is a
            // continuation.
            out += kReplacement;
            ++i;
        }
    }
    return out;
}

// Latin-1 bytes are the code points U+0000–U+00FF, so 0xE9 becomes C3 A9.
std::string latin1ToUtf8(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (const char ch : s) appendUtf8(out, static_cast<unsigned char>(ch));
    return out;
}

// The length follows the size of the code. U+20AC becomes E2 82 AC: 0xE0|2, then 0x80|0x02, then
// 0x80|0x2C.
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

}  // namespace platform::x11
