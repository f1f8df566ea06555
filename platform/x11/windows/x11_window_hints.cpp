// The program's windows as X windows: override-redirect, made with the program's class and
// process, their title and level written, mapped and unmapped.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/connection/x11_property.h"
#include "platform/x11/desktop/x11_client_info.h"
#include "platform/x11/windows/x11_cursors.h"
#include "platform/x11/windows/x11_window_surface.h"
#include "platform/x11/windows/x11_window_system.h"

namespace platform::x11 {

namespace {

constexpr std::uint32_t kEventMask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
                                     XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
                                     XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_KEY_PRESS |
                                     XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

std::int16_t clamp16(long v) { return static_cast<std::int16_t>(std::clamp<long>(v, -32768, 32767)); }
std::uint16_t size16(long v) { return static_cast<std::uint16_t>(std::clamp<long>(v, 1, 32767)); }

// Moves and sizes a window to root pixels.
void placeWindow(xcb_connection_t* c, xcb_window_t window, const PixelRect& target) {
    const std::uint32_t geometry[] = {static_cast<std::uint32_t>(clamp16(target.x)),
                                      static_cast<std::uint32_t>(clamp16(target.y)), size16(target.width),
                                      size16(target.height)};
    xcb_configure_window(
        c, window,
        XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
        geometry);
}

void setCardinals(X11Connection& x, xcb_window_t id, const char* property,
                  const std::vector<std::uint32_t>& v) {
    xcb_change_property(x.xcb(), XCB_PROP_MODE_REPLACE, id, x.atom(property), XCB_ATOM_CARDINAL, 32,
                        static_cast<std::uint32_t>(v.size()), v.data());
}

void setText(X11Connection& x, xcb_window_t id, xcb_atom_t property, xcb_atom_t type,
             const std::string& text) {
    xcb_change_property(x.xcb(), XCB_PROP_MODE_REPLACE, id, property, type, 8,
                        static_cast<std::uint32_t>(text.size()), text.data());
}

}  // namespace

void X11WindowSystem::place(xcb_window_t window, const PixelRect& target) {
    placeWindow(connection_.xcb(), window, target);
}

xcb_window_t X11WindowSystem::createWindow(const PixelRect& placed) {
    xcb_connection_t* c = connection_.xcb();
    const xcb_window_t id = xcb_generate_id(c);
    // Override-redirect: no window manager frames, places or focuses the program's windows.
    const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 1, kEventMask};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, id, connection_.root(), clamp16(placed.x), clamp16(placed.y),
                      size16(placed.width), size16(placed.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      connection_.screen().root_visual,
                      XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    // Who made it: the class names the program, the process id its process.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof kWindowClass, kWindowClass);
    setCardinals(connection_, id, "_NET_WM_PID", {static_cast<std::uint32_t>(getpid())});
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0)
        setText(connection_, id, connection_.atom("WM_CLIENT_MACHINE"), XCB_ATOM_STRING, host);
    // WM_HINTS: the window takes input (the focus is given to it).
    const std::uint32_t hints[9] = {1u, 1u, 0, 0, 0, 0, 0, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
    if (cursors_) cursors_->track(id);
    return id;
}

void X11WindowSystem::applyTitle(Record& r) {
    // The window list reads the program's level from the window (the desktop's layers do not
    // tell the program's levels apart); negative levels are listed as normal ones.
    setCardinals(connection_, r.id, kLevelProperty,
                 {static_cast<std::uint32_t>(std::max(r.window->level(), 0))});
    const std::string& title = r.window->title();
    setText(connection_, r.id, connection_.atom("_NET_WM_NAME"), connection_.atom("UTF8_STRING"), title);
    setText(connection_, r.id, XCB_ATOM_WM_NAME, connection_.atom("UTF8_STRING"), title);
}

void X11WindowSystem::settleDesktop(Record& r) {
    if (r.window->collectionBehavior() & WindowCollection::CanJoinAllSpaces) {
        r.desktop = ClientInfo::kAllDesktops;
    } else if (!r.desktop) {
        r.desktop = readProperty(connection_, connection_.root(), connection_.atom("_NET_CURRENT_DESKTOP"), 1)
                        .value(XCB_ATOM_CARDINAL);
    }
}

void X11WindowSystem::mapRecord(Record& r, const PixelRect& target) {
    xcb_connection_t* c = connection_.xcb();
    r.placed = target;
    placeWindow(c, r.id, target);
    xcb_map_window(c, r.id);
    r.mapped = true;
    r.raise = false;
    if (!r.surface) r.surface = std::make_unique<X11WindowSurface>(connection_, r.id);
    r.surface->invalidate();
}

void X11WindowSystem::unmapRecord(Record& r) {
    xcb_connection_t* c = connection_.xcb();
    if (!active_ && inputFocus() == r.id) {
        // The focus leaves it first, at the time of the user's event that closed it: going
        // with the window it would revert later than the window manager's answer to the
        // activation the program asked for, and the server would refuse that answer.
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT,
                            connection_.userTime());
    }
    xcb_unmap_window(c, r.id);
    r.mapped = false;
    // Its picture is drawn whole when it is mapped again: a canvas of a screen's size (the
    // overlay's) is not kept while the window is not seen.
    if (r.surface) {
        r.surface->invalidate();
        r.surface->releaseCanvas();
    }
    // The pointer is no longer over anything of it.
    motionEvent(r, -1, -1);
}

}  // namespace platform::x11
