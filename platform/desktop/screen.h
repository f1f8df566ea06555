#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/base/geometry.h"
#include "platform/base/value.h"

namespace platform {

// One connected screen. Screens are compared by identity: the same physical screen keeps
// the same object while it stays connected, even when its properties change.
class Screen {
public:
    virtual ~Screen() = default;
    // Global points, origin at the bottom-left of the primary screen, y upwards.
    virtual Rect frame() const = 0;
    // The frame less the menu bar and the Dock.
    virtual Rect visibleFrame() const = 0;
    virtual double backingScaleFactor() const = 0;
    // Points to backing pixels.
    virtual Rect convertRectToBacking(const Rect& r) const = 0;
    virtual std::string localizedName() const = 0;
    // Holds "NSScreenNumber" (the display id as an integer) when the system gives it.
    virtual Dictionary deviceDescription() const = 0;
    // The colour space's name; absent when the screen reports none.
    virtual std::optional<std::string> colorSpaceName() const = 0;
};

using ScreenRef = std::shared_ptr<Screen>;

class ScreenList {
public:
    virtual ~ScreenList() = default;
    // In the system's order; the primary screen (frame origin 0,0) is usually first.
    virtual std::vector<ScreenRef> screens() const = 0;
    // The screen the system calls main; may be absent.
    virtual ScreenRef mainScreen() const = 0;
};

}  // namespace platform
