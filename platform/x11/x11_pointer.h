#pragma once

#include "platform/desktop/pointer.h"

namespace platform::x11 {

class X11Connection;
class X11ScreenList;

// The pointer of the X screen: its location read with one round trip (QueryPointer) and
// mapped to global points by the monitors' layout, warps, and the cursor hidden and shown
// through XFixes (the hides and shows balance, as the system's do).
class X11Pointer final : public Pointer {
public:
    X11Pointer(X11Connection& connection, const X11ScreenList& screens);

    Point location() const override;
    void warp(Point topLeft) override;
    void hideCursor() override;
    void showCursor() override;

    // Hides that no show has balanced yet.
    int hiddenCount() const { return hidden_; }

private:
    X11Connection& connection_;
    const X11ScreenList& screens_;
    bool xfixes_ = false;
    int hidden_ = 0;
    mutable Point last_{};
};

}  // namespace platform::x11
