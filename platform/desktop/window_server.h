#pragma once

#include <cstdint>
#include <optional>

#include "platform/base/value.h"

namespace platform {

// The window server's view of the desktop.
class WindowServer {
public:
    virtual ~WindowServer() = default;
    // The on-screen windows, without desktop elements, front to back. Each entry is a
    // dictionary with the keys "kCGWindowOwnerPID", "kCGWindowOwnerName",
    // "kCGWindowIsOnscreen", "kCGWindowLayer", "kCGWindowName", "kCGWindowNumber" and
    // "kCGWindowBounds" ({"X", "Y", "Width", "Height"}, top-left origin, y downwards).
    // Absent when the system gives no list (a refused request, a broken connection to the
    // window server), which is not the same as an empty desktop.
    virtual std::optional<List> onScreenWindowList() const = 0;
    virtual std::uint32_t mainDisplayID() const = 0;
};

}  // namespace platform
