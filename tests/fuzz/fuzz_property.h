#pragma once

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/x11/connection/x11_property.h"

// A property reply as xcb hands it out, made of fuzz input: the fixed part, then `size` bytes
// of value in whole items of the format, padded to whole 4-byte units.
inline platform::x11::Property fuzzedProperty(std::uint8_t format, xcb_atom_t type, const std::uint8_t* data,
                                              std::size_t size) {
    const std::size_t unit = format / 8;
    const std::size_t items = unit == 0 ? 0 : size / unit;
    const std::size_t bytes = items * unit;
    const std::size_t padded = (bytes + 3) / 4 * 4;
    auto* reply =
        static_cast<xcb_get_property_reply_t*>(std::calloc(1, sizeof(xcb_get_property_reply_t) + padded));
    reply->response_type = XCB_GET_PROPERTY;
    reply->format = format;
    reply->type = type;
    reply->length = static_cast<std::uint32_t>(padded / 4);
    reply->value_len = static_cast<std::uint32_t>(items);
    if (bytes > 0) std::memcpy(reply + 1, data, bytes);
    return platform::x11::Property(platform::x11::XcbPtr<xcb_get_property_reply_t>(reply));
}
