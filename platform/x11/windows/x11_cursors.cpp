/*
 * Keeps a stack of cursor kinds with Arrow at the bottom, and sets the top kind as the cursor
 * attribute of every tracked window. X cursors are loaded through an xcb-cursor context the first
 * time a kind is needed, then cached per kind. push and pop touch the windows only when the top
 * kind changes.
 */
#include "platform/x11/windows/x11_cursors.h"

#include <xcb/xcb_cursor.h>

#include <algorithm>

#include "platform/x11/connection/x11_connection.h"

namespace platform::x11 {

X11Cursors::X11Cursors(X11Connection& connection) : connection_(connection) {
    // If the context cannot be made, context_ stays null and every kind resolves to
    // XCB_CURSOR_NONE.
    if (xcb_cursor_context_new(connection_.xcb(), const_cast<xcb_screen_t*>(&connection_.screen()),
                               &context_) < 0)
        context_ = nullptr;
}

X11Cursors::~X11Cursors() {
    // Freeing cursors on a lost connection is skipped; cached failures hold XCB_CURSOR_NONE and
    // are not freed.
    if (!connection_.isLost())
        for (const auto& [kind, cursor] : loaded_)
            if (cursor != XCB_CURSOR_NONE) xcb_free_cursor(connection_.xcb(), cursor);
    if (context_) xcb_cursor_context_free(context_);
}

xcb_cursor_t X11Cursors::cursorFor(Kind kind) {
    if (const auto it = loaded_.find(kind); it != loaded_.end()) return it->second;
    xcb_cursor_t cursor = XCB_CURSOR_NONE;
    if (context_)
        cursor = xcb_cursor_load_cursor(context_, kind == Kind::PointingHand ? "hand2" : "left_ptr");
    // A failed load is cached as well, so it is not retried on every apply.
    loaded_[kind] = cursor;
    return cursor;
}

void X11Cursors::apply(xcb_window_t window) {
    if (connection_.isLost()) return;
    const xcb_cursor_t cursor = cursorFor(current());
    xcb_change_window_attributes(connection_.xcb(), window, XCB_CW_CURSOR, &cursor);
}

void X11Cursors::push(Kind kind) {
    const Kind before = current();
    stack_.push_back(kind);
    // Pushing the kind already on top sends no requests, but the entry still goes on the stack so
    // that the matching pop balances it.
    if (kind == before) return;
    for (const xcb_window_t w : windows_) apply(w);
    connection_.flush();
}

void X11Cursors::pop() {
    // The bottom Arrow entry is never popped, so current() always has an element to read.
    if (stack_.size() <= 1) return;
    const Kind before = current();
    stack_.pop_back();
    if (current() == before) return;
    for (const xcb_window_t w : windows_) apply(w);
    connection_.flush();
}

void X11Cursors::track(xcb_window_t window) {
    windows_.push_back(window);
    apply(window);
}

void X11Cursors::untrack(xcb_window_t window) {
    windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
}

}  // namespace platform::x11
