/*
 * Keeps one record per program window, keyed by its X window id, and turns the program's ordering
 * requests into flags on that record plus a front-to-back stacking list. The requests only mark
 * records and queue a single sync on the main loop. sync then walks the records back to front and
 * brings the server in line: it unmaps unwanted windows, hands desktop marks to syncMark, keeps
 * every other window unmapped unless it lies above everything, and maps, moves, raises, lowers,
 * focuses and draws the rest. The screen-lock question is asked at most once per sync and asked
 * again by a timer while the lock lasts.
 */
#include "platform/x11/windows/x11_window_system.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/desktop/x11_screen_list.h"
#include "platform/x11/windows/x11_cursors.h"
#include "platform/x11/windows/x11_window_surface.h"

namespace platform::x11 {

namespace {

// The windows the program shows: the overlay and the panels, above every managed window.
bool aboveEverything(const Window& w) { return w.isPanel() || w.level() > WindowLevel::MainMenu; }

}  // namespace

// self_ points at this system, and queued callbacks hold it only weakly. Once the system is
// destroyed, a sync or lock retry still waiting in the loop finds it expired and does nothing.
X11WindowSystem::X11WindowSystem(X11Connection& connection, const X11ScreenList& screens, X11Cursors* cursors,
                                 X11Keyboard* keyboard)
    : connection_(connection),
      screens_(screens),
      cursors_(cursors),
      keyboard_(keyboard),
      presses_(connection, [this] { pressedSomewhere(); }),
      self_(std::make_shared<X11WindowSystem*>(this)) {
    connection_.internAtoms({"_NET_WM_NAME", "UTF8_STRING", "_NET_WM_PID", "_NET_CURRENT_DESKTOP",
                             "_NET_ACTIVE_WINDOW", "WM_CLIENT_MACHINE"});
    handler_ = connection_.addEventHandler([this](const xcb_generic_event_t& e) { handleEvent(e); });
    // drawChanged runs each time the loop is about to wait, so windows that reported a change are
    // drawn there as well as in each sync.
    beforeWait_ = connection_.addBeforeWait([this] { return drawChanged(); });
    // Other windows mapped or restacked: the overlay goes back on top of them. The window
    // manager's active window changed: the program may have lost the focus.
    connection_.selectRootEvents(XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
}

X11WindowSystem::~X11WindowSystem() {
    // The handlers go first so that no event or before-wait callback reaches a system that is
    // being torn down.
    connection_.removeEventHandler(handler_);
    connection_.removeBeforeWait(beforeWait_);
    if (wakeTimer_) wakeTimer_->invalidate();
    // The records are moved out before any window is told, so a callback from detach or setVisible
    // that calls find or leave finds no record and does nothing.
    auto records = std::move(records_);
    records_.clear();
    for (auto& [id, r] : records) {
        r.surface.reset();
        // With the connection lost no request is sent, but the window is still detached and reset
        // below.
        if (!connection_.isLost()) xcb_destroy_window(connection_.xcb(), id);
        if (cursors_) cursors_->untrack(id);
        detach(*r.window);
        setVisible(*r.window, false);
        setKey(*r.window, false);
        setMain(*r.window, false);
    }
    connection_.flush();
    key_ = main_ = nullptr;
    // The records, and the strong references they retain, are only dropped after every window has
    // been told.
    records.clear();
}

// The number must match and the record must belong to this very window; any other window with that
// number gets null.
X11WindowSystem::Record* X11WindowSystem::find(const Window& w) {
    const auto it = records_.find(w.windowNumber());
    return it != records_.end() && it->second.window == &w ? &it->second : nullptr;
}

X11WindowSystem::Record* X11WindowSystem::find(xcb_window_t id) {
    const auto it = records_.find(id);
    return it != records_.end() ? &it->second : nullptr;
}

// Records that are ordered out, hidden or desktop marks are never mapped, so they are left out of
// the list.
std::vector<xcb_window_t> X11WindowSystem::unmanagedWindows() const {
    std::vector<xcb_window_t> out;
    for (const xcb_window_t id : stacking_) {
        const auto it = records_.find(id);
        if (it != records_.end() && it->second.mapped) out.push_back(id);
    }
    return out;
}

bool X11WindowSystem::ownsWindow(xcb_window_t window) const { return connection_.ownsWindow(window); }

// A scale that is zero, negative, NaN or infinite falls back to 1.
double X11WindowSystem::scale() const {
    const double s = screens_.layout().scale();
    return s > 0 && std::isfinite(s) ? s : 1.0;
}

// The frame's y grows upward from the primary screen's bottom. With scale 2, a primary at x 0
// whose bottom is pixel 1080, and a frame with minX 10, maxY 500 and size 100 x 50, the result is
// x 20, y 1080 - 1000 = 80, 200 x 100. Width and height are at least one pixel. The root's size
// stands in when no primary is known.
PixelRect X11WindowSystem::pixelsOf(const Window& w) const {
    const double s = scale();
    const PixelRect primary = screens_.layout().primary().value_or(
        PixelRect{0, 0, connection_.rootWidth(), connection_.rootHeight()});
    const Rect& f = w.frame();
    const long left = std::lround(f.minX() * s);
    const long top = std::lround(f.maxY() * s);
    const long width = std::lround(f.width() * s);
    const long height = std::lround(f.height() * s);
    return PixelRect{static_cast<int>(primary.x + left), static_cast<int>(primary.bottom() - top),
                     static_cast<int>(std::max(1L, width)), static_cast<int>(std::max(1L, height))};
}

// The order is front to back from stacking_. Windows that are not visible, and those for which
// strong yields nothing, are skipped.
std::vector<WindowRef> X11WindowSystem::orderedWindows() const {
    std::vector<WindowRef> out;
    for (const xcb_window_t id : stacking_) {
        const auto it = records_.find(id);
        if (it == records_.end() || !it->second.window->isVisible()) continue;
        if (auto w = strong(it->second.window)) out.push_back(std::move(w));
    }
    return out;
}

std::uint32_t X11WindowSystem::join(Window& window) {
    Record r;
    r.window = &window;
    r.placed = pixelsOf(window);
    // The X window is made unmapped at the window's current pixels; its id becomes the window
    // number that is returned.
    r.id = createWindow(r.placed);
    // The id is copied out because r is moved into the map on the next line; the title is applied
    // to the stored record.
    const xcb_window_t id = r.id;
    records_.emplace(id, std::move(r));
    applyTitle(records_.at(id));
    return id;
}

// Key and main are cleared here without resign calls. The flush sends the destroy now instead of
// at the next sync.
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
}

void X11WindowSystem::orderIn(Window& w, bool front) {
    Record* r = find(w);
    if (!r) return;
    setClosed(w, false);
    r->hiddenByDeactivation = false;
    // retained keeps the window alive while it is ordered in; the lock yields null if nothing owns
    // the window any more.
    r->retained = w.weak_from_this().lock();
    r->wanted = true;
    setVisible(w, true);
    stacking_.erase(std::remove(stacking_.begin(), stacking_.end(), r->id), stacking_.end());
    // Raise and lower exclude each other, so the last of several orderings in one turn decides the
    // stacking that sync applies.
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

void X11WindowSystem::orderOut(Window& window) {
    Record* r = find(window);
    if (!r) return;
    // keep holds the window until return, past the reset of retained below and through the resign
    // calls.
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
    // resignKey and resignMain run only after key_, main_ and the record are updated, so whatever
    // they call sees the window as neither key nor main.
    if (wasKey) window.resignKey();
    if (wasMain) window.resignMain();
    // The key window went and nothing of the program is left to type into (the popup closed
    // by its tray icon): the focus goes back.
    if (wasKey && active_ && std::none_of(records_.begin(), records_.end(), [](const auto& e) {
            // Desktop marks do not count as something left to type into.
            return e.second.wanted && !marksADesktop(*e.second.window);
        }))
        deactivateProgram();
}

void X11WindowSystem::makeKey(Window& window) {
    Record* r = find(window);
    if (!r || window.isClosed() || !window.canBecomeKey()) return;
    // keepNew keeps the window alive through activation and the hand-over of key and main, which
    // receives the previous key and main windows.
    const WindowRef keepNew = strong(&window);
    activateProgram();
    r->focus = true;
    scheduleSync();
    handOverKeyAndMain(window, key_, main_);
}

void X11WindowSystem::close(Window& window) {
    Record* r = find(window);
    if (!r || window.isClosed()) return;
    const WindowRef keep = strong(&window);
    // The window is marked closed before orderOut, so a second close returns early.
    setClosed(window, true);
    orderOut(window);
}

void X11WindowSystem::changed(Window& window) {
    if (find(window)) scheduleSync();
}

// ---- The X side ----

void X11WindowSystem::scheduleSync() {
    // Only one sync is queued at a time. Without a main loop nothing is queued and syncQueued_
    // stays false, so changes wait for syncNow.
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
    // The flag is cleared first, so a change made while syncing queues another sync.
    syncQueued_ = false;
    if (connection_.isLost()) return;
    std::vector<xcb_window_t> ids;
    for (const auto& [id, r] : records_) ids.push_back(id);
    // Back to front, so that raising each in turn leaves the front-most on top.
    std::vector<xcb_window_t> order(stacking_.rbegin(), stacking_.rend());
    // Records missing from stacking_, ordered out or never shown, are appended after the rest so
    // they are unmapped too.
    for (const xcb_window_t id : ids)
        if (std::find(order.begin(), order.end(), id) == order.end()) order.push_back(id);
    // Resetting the cached answer makes lockedNow ask once in this sync at most.
    lockedThisSync_.reset();
    // The press watch is updated before any window is mapped, so presses are heard from before a
    // panel shows.
    updatePressWatch();
    for (const xcb_window_t id : order)
        if (Record* r = find(id)) syncRecord(*r);
    // A panel stays above the overlay, also when the overlay was raised just now.
    if (std::any_of(records_.begin(), records_.end(),
                    [](const auto& e) { return e.second.mapped && e.second.window->isPanel(); }))
        keepAboveEverything();
    connection_.flush();
}

// An unset callback counts as unlocked. While the screen is locked, one timer at a time queues
// another sync after kLockRetry (0.25 s), so held-back windows map soon after the lock ends.
bool X11WindowSystem::lockedNow() {
    if (!lockedThisSync_) lockedThisSync_ = screenLocked_ && screenLocked_();
    RunLoop* loop = RunLoop::mainIfInstalled();
    if (*lockedThisSync_ && !lockRetryQueued_ && loop) {
        lockRetryQueued_ = true;
        loop->scheduleTimer(kLockRetry, false, [weak = std::weak_ptr<X11WindowSystem*>(self_)](Timer&) {
            if (auto self = weak.lock()) {
                (*self)->lockRetryQueued_ = false;
                (*self)->scheduleSync();
            }
        });
    }
    return *lockedThisSync_;
}

void X11WindowSystem::syncRecord(Record& r) {
    Window& w = *r.window;
    // Windows ordered out are unmapped, and any mark state is dropped.
    if (!r.wanted) {
        r.mark = false;
        if (r.mapped) unmapRecord(r);
        return;
    }
    if (marksADesktop(w)) {
        syncMark(r);
        return;
    }
    r.mark = false;
    if (!aboveEverything(w)) {
        // Any other window (the application's window before it becomes the overlay) is not
        // shown: a window manager would take it on, frame it, tile it among the user's windows
        // and give it the focus.
        if (r.mapped) unmapRecord(r);
        r.raise = r.lower = r.focus = false;
        return;
    }
    const PixelRect target = pixelsOf(w);
    applyTitle(r);
    // The lock is only asked about for a window that is about to be mapped; an already mapped
    // window keeps being placed and drawn.
    if (!r.mapped && lockedNow()) return;
    if (!r.mapped) {
        mapRecord(r, target);
        // A window no window manager stacks lies where it was made: under the windows made
        // since.
        r.raise = true;
    } else if (!(target == r.placed)) {
        place(r.id, target);
        r.placed = target;
        if (r.surface) r.surface->invalidate();
    }
    // Raise wins over lower. STACK_MODE_BELOW with no sibling puts the window under all of its
    // siblings.
    if (r.raise) {
        raiseAboveOthers(r);
    } else if (r.lower) {
        const std::uint32_t mode = XCB_STACK_MODE_BELOW;
        xcb_configure_window(connection_.xcb(), r.id, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
    }
    r.raise = r.lower = false;
    if (r.focus) focusRecord(r);
    draw(r);
}

}  // namespace platform::x11
