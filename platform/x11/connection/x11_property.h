#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/utf8.h"
#include "platform/x11/connection/x11_reply.h"

namespace platform::x11 {

class X11Connection;

// One window property as the server gave it. Properties of other programs' windows may be
// missing, of another type than the standard says, or cut short: the readers below check
// type and format and give nothing rather than a misread value.
class Property {
public:
    Property() = default;
    explicit Property(XcbPtr<xcb_get_property_reply_t> reply) : reply_(std::move(reply)) {}

    // Present: the window exists and has the property.
    bool present() const { return reply_ && reply_->type != XCB_ATOM_NONE; }
    xcb_atom_t type() const { return reply_ ? reply_->type : xcb_atom_t{XCB_ATOM_NONE}; }
    std::uint8_t format() const { return reply_ ? reply_->format : 0; }

    // 32-bit items (CARDINAL, WINDOW, ATOM): absent unless the type is `type` and the format 32.
    std::optional<std::vector<std::uint32_t>> values(xcb_atom_t type) const;
    // The first 32-bit item.
    std::optional<std::uint32_t> value(xcb_atom_t type) const;
    // 8-bit items of type `type`, as bytes (not checked for any encoding).
    std::optional<std::string> bytes(xcb_atom_t type) const;

private:
    XcbPtr<xcb_get_property_reply_t> reply_;
};

// Asks for a property (no waiting) and takes the answer later: many requests sent first and
// answered together cost one round trip.
class PropertyRequest {
public:
    // At most `maxItems` 32-bit units are fetched.
    PropertyRequest(X11Connection& connection, xcb_window_t window, xcb_atom_t property,
                    std::uint32_t maxItems = 1u << 20);
    // The answer; an absent property when the window is gone or the request failed.
    Property get();

private:
    xcb_connection_t* connection_;
    xcb_get_property_cookie_t cookie_;
    bool taken_ = false;
};

// Reads one property now (one round trip).
Property readProperty(X11Connection& connection, xcb_window_t window, xcb_atom_t property,
                      std::uint32_t maxItems = 1u << 20);

// A text property: UTF8_STRING as it is (invalid sequences replaced by U+FFFD), STRING as
// Latin-1, COMPOUND_TEXT decoded (compoundTextToUtf8); absent for other types.
std::optional<std::string> textOf(X11Connection& connection, const Property& property);
// The same with the atoms of UTF8_STRING and COMPOUND_TEXT given.
std::optional<std::string> textOf(const Property& property, xcb_atom_t utf8String, xcb_atom_t compoundText);

}  // namespace platform::x11
