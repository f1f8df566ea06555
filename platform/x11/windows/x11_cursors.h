#pragma once

#include <xcb/xcb.h>

#include <map>
#include <vector>

#include "platform/desktop/cursors.h"

struct xcb_cursor_context_t;

namespace platform::x11 {

class X11Connection;

// The cursor stack as X cursors: the top cursor is set on every window of the program, so it
// shows while the pointer is over them. The cursors come from the user's cursor theme, else
// from the server's cursor font.
class X11Cursors final : public Cursors {
public:
    explicit X11Cursors(X11Connection& connection);
    ~X11Cursors() override;
    X11Cursors(const X11Cursors&) = delete;
    X11Cursors& operator=(const X11Cursors&) = delete;

    void push(Kind kind) override;
    void pop() override;
    Kind current() const override { return stack_.back(); }

    // The window system's windows, which show the current cursor.
    void track(xcb_window_t window);
    void untrack(xcb_window_t window);
    // The X cursor of a kind; XCB_CURSOR_NONE (the parent's) when none could be loaded.
    xcb_cursor_t cursorFor(Kind kind);

private:
    void apply(xcb_window_t window);

    X11Connection& connection_;
    xcb_cursor_context_t* context_ = nullptr;
    std::map<Kind, xcb_cursor_t> loaded_;
    std::vector<xcb_window_t> windows_;
    std::vector<Kind> stack_{Kind::Arrow};
};

}  // namespace platform::x11
