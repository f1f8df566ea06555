// The program's windows as X windows: made with the program's class and process, their
// title, type, state, desktop, shape and size hints written, mapped and withdrawn.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/x11/x11_client_info.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_cursors.h"
#include "platform/x11/x11_property.h"
#include "platform/x11/x11_window_surface.h"
#include "platform/x11/x11_window_system.h"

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

void setAtoms(X11Connection& x, xcb_window_t id, const char* property, const std::vector<xcb_atom_t>& atoms) {
    xcb_change_property(x.xcb(), XCB_PROP_MODE_REPLACE, id, x.atom(property), XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(atoms.size()), atoms.data());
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
    const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 0, kEventMask};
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
    setAtoms(connection_, id, "WM_PROTOCOLS", {connection_.atom("WM_DELETE_WINDOW")});
    // WM_HINTS: the window takes input (the focus is given to it).
    const std::uint32_t hints[9] = {1u, 1u, 0, 0, 0, 0, 0, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
    if (cursors_) cursors_->track(id);
    return id;
}

void X11WindowSystem::replaceWindow(Record& r) {
    const xcb_window_t old = r.id;
    const xcb_window_t id = createWindow(r.placed);
    r.surface.reset();
    if (cursors_) cursors_->untrack(old);
    // The window manager lets go of a destroyed window whatever it was doing with it.
    xcb_destroy_window(connection_.xcb(), old);
    // The record keeps its place (a map node moved to the new key).
    auto node = records_.extract(old);
    node.key() = id;
    records_.insert(std::move(node));
    std::replace(stacking_.begin(), stacking_.end(), old, id);
    r.id = id;
    r.managed = false;
    r.withdrawing = false;
    renumber(*r.window, id);
    applyTitle(r);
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

void X11WindowSystem::applyHints(Record& r) {
    const Window& w = *r.window;
    xcb_connection_t* c = connection_.xcb();
    if (r.overrideRedirect) return;

    // Panels are override-redirect: a managed window is a normal one.
    setAtoms(connection_, r.id, "_NET_WM_WINDOW_TYPE", {connection_.atom("_NET_WM_WINDOW_TYPE_NORMAL")});

    std::vector<xcb_atom_t> state;
    if (w.level() >= WindowLevel::Floating) state.push_back(connection_.atom("_NET_WM_STATE_ABOVE"));
    const bool allDesktops = (w.collectionBehavior() & WindowCollection::CanJoinAllSpaces) != 0;
    if (allDesktops) state.push_back(connection_.atom("_NET_WM_STATE_STICKY"));
    setAtoms(connection_, r.id, "_NET_WM_STATE", state);

    settleDesktop(r);
    if (r.desktop) setCardinals(connection_, r.id, "_NET_WM_DESKTOP", {*r.desktop});

    // No decorations: the program draws its windows whole (flags: decorations given).
    const std::uint32_t motif[5] = {2, 0, 0, 0, 0};
    const xcb_atom_t motifAtom = connection_.atom("_MOTIF_WM_HINTS");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.id, motifAtom, motifAtom, 32, 5, motif);

    // WM_NORMAL_HINTS: the program's own place and size (user-given, so the window manager
    // keeps them); a window that cannot be resized keeps its size.
    std::uint32_t hints[18] = {};
    hints[0] = 1u | 2u | 4u | 8u;  // USPosition, USSize, PPosition, PSize
    hints[1] = static_cast<std::uint32_t>(r.placed.x);
    hints[2] = static_cast<std::uint32_t>(r.placed.y);
    hints[3] = static_cast<std::uint32_t>(r.placed.width);
    hints[4] = static_cast<std::uint32_t>(r.placed.height);
    if (!(w.styleMask() & WindowStyle::Resizable)) {
        hints[0] |= 16u | 32u;  // PMinSize, PMaxSize
        hints[5] = hints[7] = static_cast<std::uint32_t>(r.placed.width);
        hints[6] = hints[8] = static_cast<std::uint32_t>(r.placed.height);
    }
    hints[0] |= 512u;  // PWinGravity: the position is the window's own top-left corner
    hints[17] = XCB_GRAVITY_STATIC;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                        18, hints);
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
    const std::uint32_t overrideRedirect = r.overrideRedirect ? 1 : 0;
    xcb_change_window_attributes(c, r.id, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    placeWindow(c, r.id, target);
    applyHints(r);
    xcb_map_window(c, r.id);
    r.mapped = true;
    if (!r.overrideRedirect) r.managed = true;
    r.raise = false;
    if (!r.surface) r.surface = std::make_unique<X11WindowSurface>(connection_, r.id);
    r.surface->invalidate();
}

bool X11WindowSystem::stillWithdrawing(Record& r) {
    if (!r.withdrawing) return false;
    // A reparenting window manager hands a withdrawn window back to the root: until then a
    // new map (as override-redirect, or managed anew) would go to its frame.
    xcb_connection_t* c = connection_.xcb();
    XcbPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, r.id), nullptr));
    const bool withdrawn = !tree || tree->parent == connection_.root() ||
                           std::chrono::steady_clock::now() > r.withdrawnAt + kWithdrawLimit;
    if (withdrawn) r.withdrawing = false;
    return !withdrawn;
}

void X11WindowSystem::unmapRecord(Record& r) {
    xcb_connection_t* c = connection_.xcb();
    if (!active_ && r.overrideRedirect && inputFocus() == r.id) {
        // The focus leaves it first, at the time of the user's event that closed it: going
        // with the window it would revert later than the window manager's answer to the
        // activation the program asked for, and the server would refuse that answer.
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT,
                            connection_.userTime());
    }
    xcb_unmap_window(c, r.id);
    if (!r.overrideRedirect) {
        r.withdrawing = true;
        r.withdrawnAt = std::chrono::steady_clock::now();
        // A managed window is withdrawn with a synthetic unmap to the root as well.
        xcb_unmap_notify_event_t event{};
        event.response_type = XCB_UNMAP_NOTIFY;
        event.event = connection_.root();
        event.window = r.id;
        xcb_send_event(c, 0, connection_.root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    }
    r.mapped = false;
    if (r.surface) r.surface->invalidate();
    // The pointer is no longer over anything of it.
    motionEvent(r, -1, -1);
}

}  // namespace platform::x11
