#pragma once

#include <optional>
#include <utility>

#include "platform/desktop/pointer.h"

namespace platform::x11 {

class X11Connection;
class X11ScreenList;

// The pointer of the X screen: its location read with one round trip (QueryPointer) and
// mapped to global points by the monitors' layout, warps (by the difference from the last
// read, so that a move made since is kept), and the cursor hidden and shown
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
    // The root pixel of the last read (or of the last warp's target).
    mutable std::optional<std::pair<int, int>> lastPixel_;
};

}  // namespace platform::x11
