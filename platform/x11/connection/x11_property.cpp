/*
 * Reads window properties through xcb and turns them into checked values. A Property holds one
 * get-property reply, and its readers give a value only when the reply's type and format match
 * what the caller asks for. PropertyRequest sends the request when it is built and waits for the
 * reply only in get(), so many requests can be sent before any is awaited. readProperty sends and
 * waits at once, and the textOf overloads decode a reply as UTF-8, Latin-1 or compound text,
 * according to its type.
 */
#include "platform/x11/connection/x11_property.h"

#include "platform/x11/connection/x11_compound_text.h"
#include "platform/x11/connection/x11_connection.h"

namespace platform::x11 {

std::optional<std::vector<std::uint32_t>> Property::values(xcb_atom_t type) const {
    // Format 32 means 32-bit items. The value length here is in bytes, so dividing by 4 gives the
    // item count: a reply of 12 bytes gives 3 items.
    if (!present() || reply_->type != type || reply_->format != 32) return std::nullopt;
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply_.get()));
    const auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply_.get())) / 4;
    return std::vector<std::uint32_t>(data, data + count);
}

std::optional<std::uint32_t> Property::value(xcb_atom_t type) const {
    const auto all = values(type);
    // An empty list of the right type is absent too, so callers never read past its end.
    if (!all || all->empty()) return std::nullopt;
    return all->front();
}

std::optional<std::string> Property::bytes(xcb_atom_t type) const {
    if (!present() || reply_->type != type || reply_->format != 8) return std::nullopt;
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply_.get()));
    return std::string(data, static_cast<std::size_t>(xcb_get_property_value_length(reply_.get())));
}

PropertyRequest::PropertyRequest(X11Connection& connection, xcb_window_t window, xcb_atom_t property,
                                 std::uint32_t maxItems)
    : connection_(connection.xcb()),
      cookie_(xcb_get_property(connection_, 0, window, property, XCB_ATOM_ANY, 0, maxItems)) {}

Property PropertyRequest::get() {
    // A cookie's reply can be taken only once, so every call after the first gives an absent
    // Property.
    if (taken_) return Property{};
    taken_ = true;
    // A failed request gives a null reply, which makes the Property absent.
    return Property(XcbPtr<xcb_get_property_reply_t>(xcb_get_property_reply(connection_, cookie_, nullptr)));
}

Property readProperty(X11Connection& connection, xcb_window_t window, xcb_atom_t property,
                      std::uint32_t maxItems) {
    // Waiting right after sending costs one round trip for this property alone.
    return PropertyRequest(connection, window, property, maxItems).get();
}

std::optional<std::string> textOf(X11Connection& connection, const Property& property) {
    if (!property.present()) return std::nullopt;
    // The atom lookups happen on each call; the overload below lets a caller pass atoms it already
    // has.
    return textOf(property, connection.atom("UTF8_STRING"), connection.atom("COMPOUND_TEXT"));
}

std::optional<std::string> textOf(const Property& property, xcb_atom_t utf8String, xcb_atom_t compoundText) {
    if (!property.present()) return std::nullopt;
    // Each reader also demands format 8, so a property of the right type but another format falls
    // through to absent.
    if (const auto utf8 = property.bytes(utf8String)) return validUtf8(*utf8);
    if (const auto latin1 = property.bytes(XCB_ATOM_STRING)) return latin1ToUtf8(*latin1);
    if (const auto compound = property.bytes(compoundText)) return compoundTextToUtf8(*compound);
    return std::nullopt;
}

}  // namespace platform::x11
