/*
 * Pairs each program Window with one X window in records_, keyed by X id, and keeps stacking_ as
 * the program's front-to-back order. The ordering, key and close calls only set record flags and
 * schedule one sync on the run loop. sync then walks the records back to front, and syncRecord
 * maps, unmaps, moves, restacks, focuses and draws each. Windows above everything are
 * override-redirect, the others are managed by the window manager; switching a window between the
 * two goes through unmapping, waiting for withdrawal or replacing the X window. Events reach
 * handleEvent, focus changes are judged later in checkFocus, and a timer redraws at a rate set by
 * recent input. Every queued callback holds only a weak_ptr to self_, so none runs after
 * destruction.
 */
#include "platform/x11/x11_window_system.h"

#include <unistd.h>
#include <xcb/shape.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <utility>

#include "platform/imaging/bitmap_context.h"
#include "platform/ui/hover.h"
#include "platform/ui/platform_view.h"
#include "platform/ui/text_field.h"
#include "platform/x11/x11_client_info.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_cursors.h"
#include "platform/x11/x11_keyboard.h"
#include "platform/x11/x11_property.h"
#include "platform/x11/x11_raise_policy.h"
#include "platform/x11/x11_screen_list.h"
#include "platform/x11/x11_window_surface.h"

namespace platform::x11 {

namespace {

// Exposure drives redraws, the button, motion and leave events drive pointer delivery, and the
// focus events drive activation checks.
constexpr std::uint32_t kEventMask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
                                     XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
                                     XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_KEY_PRESS |
                                     XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
constexpr std::uint8_t kLeftButton = 1;
constexpr std::uint8_t kWheelUp = 4;
constexpr std::uint8_t kWheelDown = 5;
// Points one notch of the wheel scrolls.
constexpr double kWheelStep = 40;
// A focus change seen this soon after the program asked for the focus may predate the
// window manager's answer: it does not count as the program losing the focus.
constexpr auto kFocusSettle = std::chrono::milliseconds(500);
// The value _NET_WM_DESKTOP takes for a window on every desktop; showDesktopOf never switches to
// it.
constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;

// Only these windows become override-redirect in syncRecord; panels stay managed whatever their
// level.
bool aboveEverything(const Window& w) { return !w.isPanel() && w.level() > WindowLevel::MainMenu; }

// Positions fit the protocol's 16-bit fields, and sizes stay between 1 and 32767 because X refuses
// zero sizes: x 40000 becomes 32767, width 0 becomes 1.
std::int16_t clamp16(long v) { return static_cast<std::int16_t>(std::clamp<long>(v, -32768, 32767)); }
std::uint16_t size16(long v) { return static_cast<std::uint16_t>(std::clamp<long>(v, 1, 32767)); }

// Moves and sizes a window to root pixels.
void placeWindow(xcb_connection_t* c, xcb_window_t window, const PixelRect& target) {
    // A negative position goes into the 32-bit value slot as two's complement of its 16-bit value,
    // e.g. -5 as 0xFFFFFFFB.
    const std::uint32_t geometry[] = {static_cast<std::uint32_t>(clamp16(target.x)),
                                      static_cast<std::uint32_t>(clamp16(target.y)), size16(target.width),
                                      size16(target.height)};
    xcb_configure_window(
        c, window,
        XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
        geometry);
}

// An empty list writes a zero-length property, which is how applyHints clears earlier window
// states.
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

// self_ is a shared pointer to this object; the timers and async tasks below keep weak pointers to
// it, and those expire when the object dies.
X11WindowSystem::X11WindowSystem(X11Connection& connection, const X11ScreenList& screens, X11Cursors* cursors,
                                 X11Keyboard* keyboard)
    : connection_(connection),
      screens_(screens),
      cursors_(cursors),
      keyboard_(keyboard),
      self_(std::make_shared<X11WindowSystem*>(this)) {
    // Interns the atoms the hints and messages below look up by name.
    connection_.internAtoms({"WM_PROTOCOLS",
                             "WM_DELETE_WINDOW",
                             "_NET_WM_NAME",
                             "UTF8_STRING",
                             "_NET_WM_PID",
                             "_NET_WM_WINDOW_TYPE",
                             "_NET_WM_WINDOW_TYPE_NORMAL",
                             "_NET_WM_WINDOW_TYPE_UTILITY",
                             "_NET_WM_WINDOW_TYPE_DIALOG",
                             "_NET_WM_WINDOW_TYPE_POPUP_MENU",
                             "_NET_WM_STATE",
                             "_NET_WM_STATE_ABOVE",
                             "_NET_WM_STATE_SKIP_TASKBAR",
                             "_NET_WM_STATE_SKIP_PAGER",
                             "_NET_WM_STATE_STICKY",
                             "_NET_WM_DESKTOP",
                             "_NET_CURRENT_DESKTOP",
                             "_NET_ACTIVE_WINDOW",
                             "_MOTIF_WM_HINTS",
                             "WM_CLIENT_MACHINE"});
    handler_ = connection_.addEventHandler([this](const xcb_generic_event_t& e) { handleEvent(e); });
    // Other windows mapped or restacked: the overlay goes back on top of them.
    connection_.selectRootEvents(XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
}

// The handler goes first, so no event arrives while the records are torn down.
X11WindowSystem::~X11WindowSystem() {
    connection_.removeEventHandler(handler_);
    if (redrawTimer_) redrawTimer_->invalidate();
    // records_ is emptied before any callout, so find returns nothing to code that runs during
    // setVisible, setKey or setMain.
    auto records = std::move(records_);
    records_.clear();
    for (auto& [id, r] : records) {
        // The surface is dropped before its X window is destroyed, since it draws through a GC and
        // segment tied to that window.
        r.surface.reset();
        if (!connection_.isLost()) xcb_destroy_window(connection_.xcb(), id);
        if (cursors_) cursors_->untrack(id);
        detach(*r.window);
        setVisible(*r.window, false);
        setKey(*r.window, false);
        setMain(*r.window, false);
    }
    connection_.flush();
    key_ = main_ = nullptr;
    records.clear();
}

// A window's number is its X id (join returns it and replaceWindow renumbers it); the pointer
// check keeps another window with a stale number from matching.
X11WindowSystem::Record* X11WindowSystem::find(const Window& w) {
    const auto it = records_.find(w.windowNumber());
    return it != records_.end() && it->second.window == &w ? &it->second : nullptr;
}

X11WindowSystem::Record* X11WindowSystem::find(xcb_window_t id) {
    const auto it = records_.find(id);
    return it != records_.end() ? &it->second : nullptr;
}

// Mapped override-redirect windows, front to back. The window manager's client list does not
// include them, so callers listing windows need them from here.
std::vector<xcb_window_t> X11WindowSystem::unmanagedWindows() const {
    std::vector<xcb_window_t> out;
    for (const xcb_window_t id : stacking_) {
        const auto it = records_.find(id);
        if (it != records_.end() && it->second.mapped && it->second.overrideRedirect) out.push_back(id);
    }
    return out;
}

// Every id this client allocates shares resource_id_base under the mask: with base 0x04a00000 and
// mask 0x001fffff, 0x04a00123 is ours.
bool X11WindowSystem::ownsWindow(xcb_window_t window) const {
    const xcb_setup_t* setup = xcb_get_setup(connection_.xcb());
    return window != XCB_WINDOW_NONE && (window & ~setup->resource_id_mask) == setup->resource_id_base;
}

// Zero, negative, NaN and infinite scales fall back to 1.
double X11WindowSystem::scale() const {
    const double s = screens_.layout().scale();
    return s > 0 && std::isfinite(s) ? s : 1.0;
}

// Frames are in points with y up from the primary screen's bottom. At scale 2 on a 1920x1080
// primary at 0,0, a frame with minX 10, maxY 500 and size 100x50 gives x 20, y 1080 - 1000 = 80,
// 200x100. Sizes are at least 1 pixel; an empty frame is hidden by its shape instead.
PixelRect X11WindowSystem::pixelsOf(const Window& w) const {
    const double s = scale();
    const auto& screen = connection_.screen();
    const PixelRect primary = screens_.layout().primary().value_or(
        PixelRect{0, 0, screen.width_in_pixels, screen.height_in_pixels});
    const Rect& f = w.frame();
    const long left = std::lround(f.minX() * s);
    const long top = std::lround(f.maxY() * s);
    const long width = std::lround(f.width() * s);
    const long height = std::lround(f.height() * s);
    return PixelRect{static_cast<int>(primary.x + left), static_cast<int>(primary.bottom() - top),
                     static_cast<int>(std::max(1L, width)), static_cast<int>(std::max(1L, height))};
}

// Front to back, visible windows only, as strong references that keep them alive while the caller
// uses them.
std::vector<WindowRef> X11WindowSystem::orderedWindows() const {
    std::vector<WindowRef> out;
    for (const xcb_window_t id : stacking_) {
        const auto it = records_.find(id);
        if (it == records_.end() || !it->second.window->isVisible()) continue;
        if (auto w = strong(it->second.window)) out.push_back(std::move(w));
    }
    return out;
}

// Each X window starts unmapped and not override-redirect; mapRecord sets that attribute before
// every map.
xcb_window_t X11WindowSystem::createWindow(const PixelRect& placed) {
    xcb_connection_t* c = connection_.xcb();
    const xcb_window_t id = xcb_generate_id(c);
    // The values follow the mask bits in ascending order: background pixmap None (the server does
    // not clear exposed areas), override-redirect off, the event mask.
    const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 0, kEventMask};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, id, connection_.root(), clamp16(placed.x), clamp16(placed.y),
                      size16(placed.width), size16(placed.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      connection_.screen().root_visual,
                      XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    // Who made it: the class names the program, the process id its process.
    static constexpr char kClass[] = "vantorel\0Vantorel";
    // sizeof counts both NUL-terminated parts, the two-name form WM_CLASS takes.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof kClass,
                        kClass);
    setCardinals(connection_, id, "_NET_WM_PID", {static_cast<std::uint32_t>(getpid())});
    // Passing one byte less keeps a terminating NUL even when a long host name is cut.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0)
        setText(connection_, id, connection_.atom("WM_CLIENT_MACHINE"), XCB_ATOM_STRING, host);
    // Announcing WM_DELETE_WINDOW makes the window manager send a client message on close instead
    // of killing the connection; handleEvent turns it into close().
    setAtoms(connection_, id, "WM_PROTOCOLS", {connection_.atom("WM_DELETE_WINDOW")});
    // WM_HINTS: the window takes input (the focus is given to it).
    const std::uint32_t hints[9] = {1u, 1u, 0, 0, 0, 0, 0, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
    if (cursors_) cursors_->track(id);
    return id;
}

// The record starts unwanted and unmapped; the X id becomes the window's number. records_.at is
// needed because r was moved into the map.
std::uint32_t X11WindowSystem::join(Window& window) {
    Record r;
    r.window = &window;
    r.placed = pixelsOf(window);
    r.id = createWindow(r.placed);
    const xcb_window_t id = r.id;
    records_.emplace(id, std::move(r));
    applyTitle(records_.at(id));
    return id;
}

// Called from syncRecord when a managed window must become override-redirect. The X window is
// created first, so records_ never lacks an entry for the record while it moves.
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
    // The fresh window was never managed or withdrawn, so syncRecord can map it as
    // override-redirect right away.
    r.managed = false;
    r.withdrawing = false;
    r.empty = false;  // a new window has its whole shape
    // Without renumbering, find(Window) would look up the old id and find nothing.
    renumber(*r.window, id);
    // Only the title and level are written now; the other hints follow when mapRecord maps it.
    applyTitle(r);
}

// Unlike orderOut, this destroys the X window and erases the record, so any Record pointer to it
// is invalid afterwards.
void X11WindowSystem::leave(Window& window) {
    Record* r = find(window);
    if (!r) return;
    const xcb_window_t id = r->id;
    r->surface.reset();
    if (!connection_.isLost()) xcb_destroy_window(connection_.xcb(), id);
    if (cursors_) cursors_->untrack(id);
    if (key_ == &window) key_ = nullptr;
    if (main_ == &window) main_ = nullptr;
    stacking_.erase(std::remove(stacking_.begin(), stacking_.end(), id), stacking_.end());
    records_.erase(id);
    connection_.flush();
    // The redraw timer may stop when no mapped window is left.
    updateRedrawTimer();
}

// retained holds a strong reference so a shown window stays alive without other owners. The window
// moves to the front or back of stacking_, and the raise or lower takes effect at the next sync;
// front and back cancel each other.
void X11WindowSystem::orderIn(Window& w, bool front) {
    Record* r = find(w);
    if (!r) return;
    setClosed(w, false);
    r->hiddenByDeactivation = false;
    r->retained = w.weak_from_this().lock();
    r->wanted = true;
    setVisible(w, true);
    stacking_.erase(std::remove(stacking_.begin(), stacking_.end(), r->id), stacking_.end());
    if (front) {
        stacking_.insert(stacking_.begin(), r->id);
        r->raise = true;
        r->lower = false;
    } else {
        stacking_.push_back(r->id);
        r->lower = true;
        r->raise = false;
    }
    scheduleSync();
}

void X11WindowSystem::orderFront(Window& window) { orderIn(window, true); }

void X11WindowSystem::orderBack(Window& window) { orderIn(window, false); }

// keep holds the window until the end of the call, since retained.reset may drop the last other
// reference.
void X11WindowSystem::orderOut(Window& window) {
    Record* r = find(window);
    if (!r) return;
    const WindowRef keep = r->retained;
    r->hiddenByDeactivation = false;
    r->wanted = false;
    r->focus = false;
    setVisible(window, false);
    stacking_.erase(std::remove(stacking_.begin(), stacking_.end(), r->id), stacking_.end());
    const bool wasKey = key_ == &window;
    const bool wasMain = main_ == &window;
    if (wasKey) {
        key_ = nullptr;
        setKey(window, false);
    }
    if (wasMain) {
        main_ = nullptr;
        setMain(window, false);
    }
    r->retained.reset();
    scheduleSync();
    // The resign callbacks run last, so they see the window already out of the order and a sync
    // scheduled.
    if (wasKey) window.resignKey();
    if (wasMain) window.resignMain();
}

// Closed windows and windows that refuse key status are ignored. activateProgram runs before
// anything takes the focus, so it records the other program's window to hand the focus back to.
void X11WindowSystem::makeKey(Window& window) {
    Record* r = find(window);
    if (!r || window.isClosed() || !window.canBecomeKey()) return;
    const WindowRef keepNew = strong(&window);
    activateProgram();
    r->focus = true;
    scheduleSync();
    handOverKeyAndMain(window, key_, main_);
}

// keep holds the window, so the closed flag and orderOut run on a live window even if it was only
// retained by its record.
void X11WindowSystem::close(Window& window) {
    Record* r = find(window);
    if (!r || window.isClosed()) return;
    const WindowRef keep = strong(&window);
    setClosed(window, true);
    orderOut(window);
}

void X11WindowSystem::changed(Window& window) {
    if (find(window)) scheduleSync();
}

// ---- Activation ----

std::optional<xcb_window_t> X11WindowSystem::inputFocus() const {
    // A round trip to the server; no reply gives nullopt.
    xcb_connection_t* c = connection_.xcb();
    XcbPtr<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (!reply) return std::nullopt;
    return reply->focus;
}

void X11WindowSystem::activateProgram() {
    if (active_) return;
    active_ = true;
    // The window to hand the focus back to: the window manager's active window, else the
    // window that holds the focus.
    focusBefore_ = XCB_WINDOW_NONE;
    const auto active =
        readProperty(connection_, connection_.root(), connection_.atom("_NET_ACTIVE_WINDOW"), 1)
            .value(XCB_ATOM_WINDOW);
    // The program's own windows are never recorded, so deactivation never hands the focus back
    // into the program. The input-focus branch also skips the root and the special values None and
    // PointerRoot.
    if (active && *active != XCB_WINDOW_NONE && !ownsWindow(*active)) {
        focusBefore_ = *active;
    } else if (const auto focus = inputFocus(); focus && *focus != connection_.root() &&
                                                *focus > XCB_INPUT_FOCUS_FOLLOW_KEYBOARD &&
                                                !ownsWindow(*focus)) {
        focusBefore_ = *focus;
    }
    // Windows hidden while another program had the focus come back.
    std::vector<Window*> hidden;
    // The windows are collected first, so orderIn never runs while records_ is being walked.
    for (auto& [id, r] : records_)
        if (r.hiddenByDeactivation) hidden.push_back(r.window);
    for (Window* w : hidden) orderIn(*w, true);
}

void X11WindowSystem::deactivateProgram() {
    if (!active_) return;
    active_ = false;
    const xcb_window_t before = std::exchange(focusBefore_, XCB_WINDOW_NONE);
    // Clearing the focus flags keeps a pending sync from taking the focus back.
    for (auto& [id, r] : records_) r.focus = false;
    if (connection_.isLost()) return;
    if (before != XCB_WINDOW_NONE) {
        // The window manager is asked to activate it (raised, its desktop shown), and the
        // focus is set right away too: a window manager that answers with the time of its
        // last event may be refused by the server, whose focus moved later than that.
        sendActiveWindow(before);
        xcb_set_input_focus(connection_.xcb(), XCB_INPUT_FOCUS_POINTER_ROOT, before, XCB_CURRENT_TIME);
    } else {
        // Without a window to return to, the focus follows the pointer.
        xcb_set_input_focus(connection_.xcb(), XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT,
                            XCB_CURRENT_TIME);
    }
    connection_.flush();
}

void X11WindowSystem::sendActiveWindow(xcb_window_t window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = connection_.atom("_NET_ACTIVE_WINDOW");
    // Source 2: asked for on the user's behalf (the user pushed an edge or clicked), which
    // window managers honour without their focus-stealing checks.
    message.data.data32[0] = 2;
    // The message's timestamp field is CurrentTime, since no event time is at hand here.
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection_.xcb(), 0, connection_.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}

// Unlike deactivateProgram, this does not move the focus, which has already gone elsewhere.
// Windows that hide on deactivation are marked hiddenByDeactivation, so activateProgram puts them
// back in front.
void X11WindowSystem::focusLeftProgram() {
    active_ = false;
    focusBefore_ = XCB_WINDOW_NONE;
    for (auto& [id, r] : records_) r.focus = false;
    resignKeyAndMain(key_, main_);
    for (auto& [id, r] : records_) {
        Window& w = *r.window;
        if (!w.isVisible() || !w.hidesOnDeactivate()) continue;
        setVisible(w, false);
        r.wanted = false;
        r.hiddenByDeactivation = true;
        stacking_.erase(std::remove(stacking_.begin(), stacking_.end(), id), stacking_.end());
    }
    if (keyboard_) keyboard_->endEditing();
    scheduleSync();
}

// The queued flag is cleared first, so focus events from here on can queue a new check.
void X11WindowSystem::checkFocus() {
    focusCheckQueued_ = false;
    const auto focus = inputFocus();
    if (!focus) return;
    // One of the program's windows has the focus: the program becomes active and that window key.
    // Its focus flag is cleared because it already holds the focus.
    if (Record* r = find(*focus)) {
        // The user (or the window manager) focused one of the program's windows.
        if (!active_) activateProgram();
        if (key_ != r->window && r->window->isVisible() && r->window->canBecomeKey()) makeKey(*r->window);
        r->focus = false;
        return;
    }
    if (!active_) return;
    const auto now = std::chrono::steady_clock::now();
    // Asked at t = 0 s with a loss seen at 0.2 s: 0.2 is within 0.5 s, so the check runs again at
    // 0.7 s. Only a loss seen later counts as the program losing the focus.
    if (now < focusAskedAt_ + kFocusSettle) {
        // Asked for moments ago: an activation the window manager had queued before may have
        // taken it. The overlay takes it back (no window manager gives it to it); for the
        // others, look again once the window manager had time to answer.
        if (key_) {
            if (Record* r = find(*key_); r && r->mapped && r->overrideRedirect) {
                xcb_set_input_focus(connection_.xcb(), XCB_INPUT_FOCUS_POINTER_ROOT, r->id, XCB_CURRENT_TIME);
                connection_.flush();
            }
        }
        // The retry calls checkFocus directly, without setting focusCheckQueued_.
        RunLoop::main().scheduleTimer(std::chrono::duration_cast<Duration>(kFocusSettle), false,
                                      [weak = std::weak_ptr<X11WindowSystem*>(self_)](Timer&) {
                                          if (auto self = weak.lock()) (*self)->checkFocus();
                                      });
        return;
    }
    focusLeftProgram();
}

// ---- The X side ----

void X11WindowSystem::scheduleSync() {
    // Many changes in one turn of the run loop make one sync. Without an installed run loop
    // nothing is scheduled, and syncNow must be called instead.
    if (syncQueued_) return;
    RunLoop* loop = RunLoop::mainIfInstalled();
    if (!loop) return;
    syncQueued_ = true;
    loop->async([weak = std::weak_ptr<X11WindowSystem*>(self_)] {
        if (auto self = weak.lock()) (*self)->sync();
    });
}

void X11WindowSystem::syncNow() { sync(); }

void X11WindowSystem::sync() {
    syncQueued_ = false;
    if (connection_.isLost()) return;
    std::vector<xcb_window_t> ids;
    // The ids are copied because syncRecord can replace a window, which re-keys records_.
    for (const auto& [id, r] : records_) ids.push_back(id);
    // Back to front, so that raising each in turn leaves the front-most on top.
    std::vector<xcb_window_t> order(stacking_.rbegin(), stacking_.rend());
    // Records missing from stacking_ (hidden ones) come last; their syncRecord only unmaps.
    for (const xcb_window_t id : ids)
        if (std::find(order.begin(), order.end(), id) == order.end()) order.push_back(id);
    // find skips ids whose record is gone by the time their turn comes.
    for (const xcb_window_t id : order)
        if (Record* r = find(id)) syncRecord(*r);
    updateRedrawTimer();
    connection_.flush();
}

void X11WindowSystem::syncRecord(Record& r) {
    Window& w = *r.window;
    // Unwanted windows are only unmapped; their X window and surface stay for the next time they
    // are shown.
    if (!r.wanted) {
        if (r.mapped) unmapRecord(r);
        return;
    }
    const PixelRect target = pixelsOf(w);
    const bool above = aboveEverything(w);
    // The window manager looks at override-redirect only when a window is mapped, so changing
    // modes takes an unmap first.
    if (r.mapped && above != r.overrideRedirect) unmapRecord(r);
    applyTitle(r);
    xcb_connection_t* c = connection_.xcb();
    if (!r.mapped && above && r.managed) {
        // A window the window manager was asked to manage is not made override-redirect under
        // it: it may still hold the window, or take it on from a map request it has not
        // handled yet, and map it into its frame. A fresh window stands in for it.
        replaceWindow(r);
    }
    if (!r.mapped && stillWithdrawing(r)) {
        // The window manager has not let go of it yet; mapped again once it has.
        RunLoop::main().scheduleTimer(kWithdrawRetry, false,
                                      [weak = std::weak_ptr<X11WindowSystem*>(self_)](Timer&) {
                                          if (auto self = weak.lock()) (*self)->scheduleSync();
                                      });
        return;
    }
    // The mode is fixed at each map: above-everything windows go unmanaged, the others to the
    // window manager.
    if (!r.mapped) {
        r.overrideRedirect = above;
        mapRecord(r, target);
    } else if (!(target == r.placed)) {
        placeWindow(c, r.id, target);
        r.placed = target;
        if (r.surface) r.surface->invalidate();
    }
    // Raising shows the window's desktop only while the program is active; taking the focus shows
    // it always.
    if ((r.raise && active_) || r.focus) showDesktopOf(r);
    if (r.raise || r.lower) {
        // Without a sibling, ABOVE and BELOW put the window at the top or bottom of the root's
        // whole stack.
        const std::uint32_t mode = r.raise ? XCB_STACK_MODE_ABOVE : XCB_STACK_MODE_BELOW;
        xcb_configure_window(c, r.id, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
        r.raise = r.lower = false;
    }
    // Focusing comes after the map and restack, so it is never asked of an unmapped window.
    if (r.focus) focusRecord(r);
    draw(r);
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
    // The test reads the frame, not placed: pixelsOf makes an empty frame at least 1x1 pixels, so
    // the shape hides it.
    const bool empty = w.frame().width() <= 0 || w.frame().height() <= 0;
    // The shape: nothing of an empty window is drawn or takes the pointer.
    if (empty != r.empty) {
        // An empty list of rectangles leaves the window with no visible area and no input area; a
        // None mask resets each shape to the whole window.
        if (empty) {
            xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, r.id,
                                 0, 0, 0, nullptr);
            xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, r.id, 0,
                                 0, 0, nullptr);
        } else {
            xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, r.id, 0, 0, XCB_PIXMAP_NONE);
            xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, r.id, 0, 0, XCB_PIXMAP_NONE);
        }
        r.empty = empty;
    }
    // The window manager ignores override-redirect windows, so their remaining hints are skipped.
    if (r.overrideRedirect) return;

    const char* type = "_NET_WM_WINDOW_TYPE_NORMAL";
    // Panels at the pop-up menu level or higher are typed as menus, utility-styled panels as
    // utilities, and other panels as dialogs.
    if (w.isPanel()) {
        if (w.level() >= WindowLevel::PopUpMenu)
            type = "_NET_WM_WINDOW_TYPE_POPUP_MENU";
        else if (w.styleMask() & WindowStyle::UtilityWindow)
            type = "_NET_WM_WINDOW_TYPE_UTILITY";
        else
            type = "_NET_WM_WINDOW_TYPE_DIALOG";
    }
    setAtoms(connection_, r.id, "_NET_WM_WINDOW_TYPE", {connection_.atom(type)});

    std::vector<xcb_atom_t> state;
    if (w.level() >= WindowLevel::Floating) state.push_back(connection_.atom("_NET_WM_STATE_ABOVE"));
    // Empty windows and panels are kept out of the taskbar and the pager.
    if (empty || w.isPanel()) {
        state.push_back(connection_.atom("_NET_WM_STATE_SKIP_TASKBAR"));
        state.push_back(connection_.atom("_NET_WM_STATE_SKIP_PAGER"));
    }
    const bool allDesktops = (w.collectionBehavior() & WindowCollection::CanJoinAllSpaces) != 0;
    if (allDesktops) state.push_back(connection_.atom("_NET_WM_STATE_STICKY"));
    setAtoms(connection_, r.id, "_NET_WM_STATE", state);

    // The desktop: every desktop, else the one it was first shown on.
    if (allDesktops) {
        r.desktop = kAllDesktops;
    } else if (!r.desktop) {
        r.desktop = readProperty(connection_, connection_.root(), connection_.atom("_NET_CURRENT_DESKTOP"), 1)
                        .value(XCB_ATOM_CARDINAL);
    }
    // Without a readable current desktop the property is left unwritten, and the window manager
    // picks the desktop.
    if (r.desktop) setCardinals(connection_, r.id, "_NET_WM_DESKTOP", {*r.desktop});

    // No decorations: the program draws its windows whole (flags: decorations given).
    const std::uint32_t motif[5] = {2, 0, 0, 0, 0};
    const xcb_atom_t motifAtom = connection_.atom("_MOTIF_WM_HINTS");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.id, motifAtom, motifAtom, 32, 5, motif);

    // WM_NORMAL_HINTS: the program's own place and size (user-given, so the window manager
    // keeps them); panels and empty windows keep their size.
    std::uint32_t hints[18] = {};
    hints[0] = 1u | 2u | 4u | 8u;  // USPosition, USSize, PPosition, PSize
    // The fields follow WM_SIZE_HINTS: 1 to 4 are x, y, width and height, 5 and 6 the minimum, 7
    // and 8 the maximum, 17 the gravity.
    hints[1] = static_cast<std::uint32_t>(r.placed.x);
    hints[2] = static_cast<std::uint32_t>(r.placed.y);
    hints[3] = static_cast<std::uint32_t>(r.placed.width);
    hints[4] = static_cast<std::uint32_t>(r.placed.height);
    if (w.isPanel() || empty || !(w.styleMask() & WindowStyle::Resizable)) {
        hints[0] |= 16u | 32u;  // PMinSize, PMaxSize
        hints[5] = hints[7] = static_cast<std::uint32_t>(r.placed.width);
        hints[6] = hints[8] = static_cast<std::uint32_t>(r.placed.height);
    }
    hints[0] |= 512u;  // PWinGravity: the position is the window's own top-left corner
    hints[17] = XCB_GRAVITY_STATIC;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                        18, hints);
}

void X11WindowSystem::mapRecord(Record& r, const PixelRect& target) {
    xcb_connection_t* c = connection_.xcb();
    // The override-redirect attribute is set before the map, the only time the window manager
    // reads it. The place and hints are also set before the map, so a window manager reading them
    // on the map request finds them current.
    r.placed = target;
    const std::uint32_t overrideRedirect = r.overrideRedirect ? 1 : 0;
    xcb_change_window_attributes(c, r.id, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    placeWindow(c, r.id, target);
    applyHints(r);
    xcb_map_window(c, r.id);
    r.mapped = true;
    if (!r.overrideRedirect) r.managed = true;
    r.raise = false;
    // Each X window gets one surface; replaceWindow drops it with the old window, and a fresh map
    // invalidates it so the first picture is sent whole.
    if (!r.surface) r.surface = std::make_unique<X11WindowSurface>(connection_, r.id);
    r.surface->invalidate();
}

bool X11WindowSystem::stillWithdrawing(Record& r) {
    if (!r.withdrawing) return false;
    // A reparenting window manager hands a withdrawn window back to the root: until then a
    // new map (as override-redirect, or managed anew) would go to its frame.
    xcb_connection_t* c = connection_.xcb();
    // A failed query, e.g. for a window that is gone, counts as withdrawn. So does passing
    // kWithdrawLimit, so a window manager that never reparents the window back cannot block it
    // forever.
    XcbPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, r.id), nullptr));
    const bool withdrawn = !tree || tree->parent == connection_.root() ||
                           std::chrono::steady_clock::now() > r.withdrawnAt + kWithdrawLimit;
    if (withdrawn) r.withdrawing = false;
    return !withdrawn;
}

void X11WindowSystem::unmapRecord(Record& r) {
    xcb_connection_t* c = connection_.xcb();
    // Override-redirect windows need no more than the unmap: no window manager holds them.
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

void X11WindowSystem::showDesktopOf(const Record& r) {
    // Nothing to switch to for override-redirect windows, for a desktop never chosen, or for the
    // all-desktops value.
    if (r.overrideRedirect || !r.desktop || *r.desktop == kAllDesktops) return;
    const auto current =
        readProperty(connection_, connection_.root(), connection_.atom("_NET_CURRENT_DESKTOP"), 1)
            .value(XCB_ATOM_CARDINAL);
    if (!current || *current == *r.desktop) return;
    // Window managers only switch desktops when asked to: activating a window elsewhere
    // merely marks it as wanting attention.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = connection_.root();
    message.type = connection_.atom("_NET_CURRENT_DESKTOP");
    message.data.data32[0] = *r.desktop;
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection_.xcb(), 0, connection_.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}

void X11WindowSystem::focusRecord(Record& r) {
    r.focus = false;
    // checkFocus treats focus changes within kFocusSettle of this moment as possibly predating the
    // answer.
    focusAskedAt_ = std::chrono::steady_clock::now();
    if (r.overrideRedirect) {
        // An override-redirect window gets the focus straight from the server, since no window
        // manager would activate it.
        xcb_set_input_focus(connection_.xcb(), XCB_INPUT_FOCUS_POINTER_ROOT, r.id, XCB_CURRENT_TIME);
    } else {
        // The window manager takes a new window on before it reads this message.
        sendActiveWindow(r.id);
    }
}

// Runs when another client's window is mapped or reconfigured. Each mapped override-redirect
// window of ours goes back to the top when overlayNeedsRaise judges, from its current stacking and
// which windows are ours, that something else covers it.
void X11WindowSystem::keepAboveEverything() {
    const std::uint32_t mode = XCB_STACK_MODE_ABOVE;
    const auto ours = [this](xcb_window_t w) { return ownsWindow(w); };
    for (auto& [id, r] : records_)
        if (r.mapped && r.overrideRedirect && overlayNeedsRaise(readStackingFrom(connection_, id), id, ours))
            xcb_configure_window(connection_.xcb(), id, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
}

// A new canvas of the window's pixel size is made on the first draw and on every resize, and is
// then redrawn whole. redraw returns the boxes it changed, and present sends only those.
void X11WindowSystem::draw(Record& r) {
    if (!r.mapped || r.empty || !r.surface) return;
    bool whole = false;
    if (!r.canvas || r.canvas->width() != r.placed.width || r.canvas->height() != r.placed.height) {
        r.canvas = BitmapContext::create(r.placed.width, r.placed.height);
        whole = true;
    }
    // A failed canvas creation draws nothing; the next draw tries again.
    if (!r.canvas) return;
    r.surface->present(*r.canvas, r.window->redraw(*r.canvas, scale(), whole));
}

void X11WindowSystem::redrawAll() {
    if (connection_.isLost()) return;
    for (auto& [id, r] : records_) draw(r);
}

void X11WindowSystem::updateRedrawTimer() {
    bool any = false;
    // Drawing runs at the fast rate for kInputBurst after input, and always while an
    // override-redirect window is mapped. With nothing mapped the interval is 0 and the timer
    // stops.
    bool fast = std::chrono::steady_clock::now() < inputAt_ + kInputBurst;
    for (const auto& [id, r] : records_) {
        if (!r.mapped || r.empty) continue;
        any = true;
        fast = fast || r.overrideRedirect;
    }
    const double interval = !any ? 0 : fast ? kRedrawInterval : kQuietRedrawInterval;
    const bool pending = redrawTimer_ && redrawTimer_->isValid();
    // A pending draw at the same rate stands; a faster rate starts at once.
    if (interval != 0 && pending && interval >= redrawInterval_) return;
    if (redrawTimer_) redrawTimer_->invalidate();
    redrawTimer_.reset();
    redrawInterval_ = interval;
    RunLoop* loop = RunLoop::mainIfInstalled();
    if (interval == 0 || !loop) return;
    // The next draw waits at least as long as the last one took, so that drawing never takes
    // more than half of the main thread however slow it is.
    const double wait = std::max(interval, lastDrawSeconds_);
    redrawTimer_ = loop->scheduleTimer(wait, false, [weak = std::weak_ptr<X11WindowSystem*>(self_)](Timer&) {
        if (auto self = weak.lock()) {
            X11WindowSystem& windows = **self;
            const auto start = std::chrono::steady_clock::now();
            windows.redrawAll();
            windows.lastDrawSeconds_ =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // The reset comes first, so updateRedrawTimer sees no pending timer and schedules the
            // next one.
            windows.redrawTimer_.reset();
            windows.updateRedrawTimer();
        }
    });
}

void X11WindowSystem::inputArrived() {
    inputAt_ = std::chrono::steady_clock::now();
    updateRedrawTimer();
}

// ---- Events ----

Point X11WindowSystem::inContent(Record& r, int x, int y) const {
    // Window pixels (top-left, y down) to the content rectangle's points (bottom-left, y up).
    const double s = scale();
    // At scale 2 in a frame 300 points high, pixel (40, 100) is point (20, 250).
    return Point{x / s, r.window->frame().height() - y / s};
}

std::shared_ptr<ui::PlatformView> X11WindowSystem::viewAt(Record& r, int x, int y) {
    const auto& content = r.window->contentView();
    // A window without a content view has no view under any point.
    return content ? content->hitTest(inContent(r, x, y)) : nullptr;
}

void X11WindowSystem::buttonEvent(Record& r, bool down, int x, int y, std::uint8_t button) {
    // keep holds the window while views' handlers run, since a click may close it.
    const WindowRef keep = strong(r.window);
    // Each wheel notch comes as a press and a release; only the press scrolls, 40 points down for
    // button 5 and 40 up for button 4.
    if (button == kWheelUp || button == kWheelDown) {
        if (down && r.window->isVisible())
            ui::PointerDelivery::scroll(r.window->contentView(), inContent(r, x, y),
                                        button == kWheelDown ? kWheelStep : -kWheelStep);
        return;
    }
    if (button != kLeftButton) return;
    // The server sends the moves and the release after a press to the pressed window (its
    // implicit grab), in that window's coordinates.
    if (!down) {
        delivery_.release(inContent(r, x, y));
        return;
    }
    // Ends any drag left from an earlier press, without delivering it at a point, before the new
    // press starts.
    delivery_.release(ui::PointerDelivery::kNowhere);
    if (!r.window->isVisible()) return;
    // Pressing on a text field starts keyboard editing in it; pressing anywhere else ends editing.
    if (keyboard_) {
        if (auto field = std::dynamic_pointer_cast<ui::TextFieldView>(viewAt(r, x, y)))
            keyboard_->beginEditing(field);
        else
            keyboard_->endEditing();
    }
    delivery_.press(r.window->contentView(), inContent(r, x, y));
}

void X11WindowSystem::motionEvent(Record& r, int x, int y) {
    // Drags go only while a press is being tracked and the pointer is inside the window.
    if (delivery_.isTracking() && x >= 0) delivery_.drag(inContent(r, x, y));
    std::vector<std::shared_ptr<ui::HoverTrackingView>> now;
    if (r.window->isVisible() && x >= 0 && y >= 0) {
        // The chain runs from the innermost view under the pointer up through its superviews,
        // keeping only hover-tracking ones.
        for (auto v = viewAt(r, x, y); v;) {
            if (auto hover = std::dynamic_pointer_cast<ui::HoverTrackingView>(v)) now.push_back(hover);
            ui::PlatformView* up = v->superview();
            v = up ? up->shared_from_this() : nullptr;
        }
    }
    const auto old = std::exchange(hovered_, {});
    // Views hovered before but not in the new chain get pointerExited. Every view in the new chain
    // gets pointerEntered on each move, including ones already hovered.
    for (const auto& weak : old) {
        const auto view = weak.lock();
        if (!view) continue;
        if (std::find(now.begin(), now.end(), view) == now.end())
            if (auto hover = std::dynamic_pointer_cast<ui::HoverTrackingView>(view)) hover->pointerExited();
    }
    for (const auto& view : now) {
        view->pointerEntered();
        hovered_.push_back(view);
    }
}

void X11WindowSystem::handleEvent(const xcb_generic_event_t& event) {
    // Masking 0x7f drops the bit set on events sent by other clients, so synthetic events are
    // handled like real ones.
    switch (event.response_type & 0x7f) {
        case XCB_EXPOSE: {
            const auto& e = reinterpret_cast<const xcb_expose_event_t&>(event);
            Record* r = find(e.window);
            // Only the last expose of a series (count 0) redraws, and it sends the whole picture
            // once rather than once per rectangle.
            if (!r || e.count != 0) return;
            if (r->surface) r->surface->invalidate();
            draw(*r);
            return;
        }
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            const auto& e = reinterpret_cast<const xcb_button_press_event_t&>(event);
            if (Record* r = find(e.event)) {
                buttonEvent(*r, (event.response_type & 0x7f) == XCB_BUTTON_PRESS, e.event_x, e.event_y,
                            e.detail);
                // Input switches the redraw timer to the fast rate.
                inputArrived();
            }
            return;
        }
        case XCB_MOTION_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_motion_notify_event_t&>(event);
            if (Record* r = find(e.event)) {
                motionEvent(*r, e.event_x, e.event_y);
                inputArrived();
            }
            return;
        }
        case XCB_LEAVE_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_leave_notify_event_t&>(event);
            if (Record* r = find(e.event)) motionEvent(*r, -1, -1);
            return;
        }
        case XCB_KEY_PRESS: {
            const auto& e = reinterpret_cast<const xcb_key_press_event_t&>(event);
            if (keyboard_ && find(e.event)) {
                keyboard_->keyPress(e);
                inputArrived();
            }
            return;
        }
        case XCB_FOCUS_IN:
        case XCB_FOCUS_OUT: {
            const auto& e = reinterpret_cast<const xcb_focus_in_event_t&>(event);
            // Focus events with pointer detail are ignored. Many focus events in a row queue one
            // check, which reads the focus once the window manager is done moving it.
            if (!find(e.event) || e.detail == XCB_NOTIFY_DETAIL_POINTER) return;
            if (focusCheckQueued_) return;
            RunLoop* loop = RunLoop::mainIfInstalled();
            if (!loop) return;
            focusCheckQueued_ = true;
            loop->async([weak = std::weak_ptr<X11WindowSystem*>(self_)] {
                if (auto self = weak.lock()) (*self)->checkFocus();
            });
            return;
        }
        case XCB_MAP_NOTIFY:
        case XCB_CONFIGURE_NOTIFY: {
            // Both events start with the window that reports and the window concerned.
            const auto& e = reinterpret_cast<const xcb_map_notify_event_t&>(event);
            // Only other clients' windows, as seen by the root's substructure events, can cover
            // the program's overlay windows.
            if (e.event == connection_.root() && !ownsWindow(e.window)) keepAboveEverything();
            return;
        }
        case XCB_CLIENT_MESSAGE: {
            const auto& e = reinterpret_cast<const xcb_client_message_event_t&>(event);
            Record* r = find(e.window);
            // Only WM_DELETE_WINDOW from WM_PROTOCOLS is handled; other client messages are
            // ignored.
            if (!r || e.type != connection_.atom("WM_PROTOCOLS") ||
                e.data.data32[0] != connection_.atom("WM_DELETE_WINDOW"))
                return;
            // The window manager's close button (or the user's close key): the window closes.
            if (const auto w = strong(r->window)) w->close();
            return;
        }
        default:
            return;
    }
}

}  // namespace platform::x11
