#pragma once

#include "platform/base/geometry.h"

namespace platform {

class Pointer {
public:
    virtual ~Pointer() = default;
    // Global points, origin at the bottom-left of the primary screen, y upwards.
    virtual Point location() const = 0;
    // Moves the pointer; takes global coordinates with the origin at the top-left of the
    // primary screen, y downwards.
    virtual void warp(Point topLeft) = 0;
    virtual void hideCursor() = 0;
    virtual void showCursor() = 0;
};

}  // namespace platform
