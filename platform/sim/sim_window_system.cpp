/*
 * Connects the program's windows to the simulated desktop. Each joined window gets a number and a
 * Record, and while it is ordered in it is mirrored as a desktop entry whose painter asks the
 * window for its picture. Observers set up in the constructor route front changes, buttons,
 * pointer motion and wheel events back here; presses and drags go through a PointerDelivery to the
 * window that took the press. Key and main are plain pointers kept in step with the records.
 * Activation syncs run later on the main loop, through a weak handle to self_.
 */
#include "platform/sim/sim_window_system.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/base/value.h"
#include "platform/runloop/run_loop.h"

namespace platform::sim {

namespace {

// Clamps a 0–1 component and rounds it to 0–255: 0.925 gives 235.875, which becomes 236.
std::uint8_t channel(double v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

// A point in global points in the window's content rectangle's own points.
Point inContent(const Window& w, Point global) {
    const Rect inner = w.contentRect();
    return Point{global.x - inner.minX(), global.y - inner.minY()};
}

bool joinsAllSpaces(const Window& w) {
    return (w.collectionBehavior() & WindowCollection::CanJoinAllSpaces) != 0;
}

}  // namespace

SimWindowSystem::SimWindowSystem(SimDesktop& desktop)
    : desktop_(desktop), self_(std::make_shared<SimWindowSystem*>(this)) {
    // Starting from the current state means the first front change queues a sync only when
    // activation really flips.
    announcedActive_ = programActive();
    frontToken_ = desktop_.observeFrontChange([this] { frontChanged(); });
    buttonToken_ = desktop_.observeButton([this](const ButtonEvent& event) { buttonChanged(event); });
    motionToken_ = desktop_.observePointerMotion([this](const Point& location) { pointerMoved(location); });
    // Wheel events need no press: they go to the window under the pointer, or nowhere when there
    // is none.
    wheelToken_ = desktop_.observeWheel([this](const WheelEvent& event) {
        if (const auto window = windowAt(event.location))
            ui::PointerDelivery::scroll(window->contentView(), inContent(*window, event.location),
                                        event.deltaY);
    });
}

WindowRef SimWindowSystem::windowAt(Point location) const {
    // Takes the first visible match in orderedWindows' order, so that order decides which of
    // several overlapping windows is hit.
    for (const auto& window : orderedWindows())
        if (window->isVisible() && window->frame().contains(location)) return window;
    return nullptr;
}

void SimWindowSystem::buttonChanged(const ButtonEvent& event) {
    // A press before the last one was let go ends that one first.
    if (const auto pressed = std::exchange(pressedWindow_, {}).lock())
        delivery_.release(inContent(*pressed, event.location));
    else
        delivery_.release(ui::PointerDelivery::kNowhere);
    // Every event, press or release, has already ended the previous press, at kNowhere once its
    // window is gone; only a press goes on to find a window and keeps it weakly.
    if (!event.down) return;
    const auto window = windowAt(event.location);
    if (!window) return;
    pressedWindow_ = window;
    delivery_.press(window->contentView(), inContent(*window, event.location));
}

void SimWindowSystem::pointerMoved(Point location) {
    if (!delivery_.isTracking()) return;
    if (const auto window = pressedWindow_.lock()) delivery_.drag(inContent(*window, location));
}

SimWindowSystem::~SimWindowSystem() {
    frontToken_.reset();
    buttonToken_.reset();
    motionToken_.reset();
    wheelToken_.reset();
    // The process ends: its windows leave the screen, and the ones that outlive it find no
    // window system (their calls do nothing).
    auto records = std::move(records_);
    records_.clear();
    for (auto& [number, r] : records) {
        desktop_.closeWindow(number);
        detach(*r.window);
        setVisible(*r.window, false);
        setKey(*r.window, false);
        setMain(*r.window, false);
    }
    key_ = main_ = nullptr;
    // Released last: a window held only here may reach back while it goes.
    records.clear();
}

SimWindowSystem::Record* SimWindowSystem::find(const Window& w) {
    // The pointer check rejects a different window that reports the same number.
    const auto it = records_.find(w.windowNumber());
    return it != records_.end() && it->second.window == &w ? &it->second : nullptr;
}

bool SimWindowSystem::programActive() const {
    const auto front = desktop_.frontApp();
    return front && front->processIdentifier() == SimDesktop::kProgramPid;
}

bool SimWindowSystem::onDesktop(const Window& w) const {
    const SimWindow* entry = desktop_.window(w.windowNumber());
    return entry && entry->pid == SimDesktop::kProgramPid;
}

std::vector<WindowRef> SimWindowSystem::orderedWindows() const {
    std::vector<WindowRef> out;
    for (const auto& entry : desktop_.windows()) {
        // Only the program's entries count, in the desktop's order, and only windows that strong()
        // can still return are kept.
        if (entry.pid != SimDesktop::kProgramPid) continue;
        const auto it = records_.find(entry.id);
        if (it == records_.end()) continue;
        if (auto w = strong(it->second.window)) out.push_back(std::move(w));
    }
    return out;
}

std::optional<int> SimWindowSystem::spaceOf(const Window& window) const {
    const auto it = records_.find(window.windowNumber());
    if (it == records_.end() || joinsAllSpaces(window)) return std::nullopt;
    return it->second.space;
}

std::vector<const Window*> SimWindowSystem::allWindows() const {
    std::vector<const Window*> out;
    for (const auto& [number, r] : records_) out.push_back(r.window);
    return out;
}

std::uint32_t SimWindowSystem::join(Window& window) {
    while (desktop_.window(next_) || records_.count(next_)) ++next_;
    const std::uint32_t number = next_++;
    // A new window starts ordered out: no Space, not hidden by deactivation, not retained.
    records_[number] = Record{&window, std::nullopt, false, nullptr};
    return number;
}

void SimWindowSystem::leave(Window& window) {
    if (!find(window)) return;
    // Only an entry owned by the program's pid is closed; a window of another pid with the same
    // number stays.
    if (onDesktop(window)) desktop_.closeWindow(window.windowNumber());
    if (key_ == &window) key_ = nullptr;
    if (main_ == &window) main_ = nullptr;
    records_.erase(window.windowNumber());
}

SimWindow SimWindowSystem::entryFor(const Window& w, const Record& r) const {
    SimWindow e;
    e.id = w.windowNumber();
    e.pid = SimDesktop::kProgramPid;
    // Window-list space: the top-left corner of the primary screen, y downwards.
    const Rect& f = w.frame();
    // Flips y: with flipHeight 900, a frame at y 100 with height 200 gets a top of 600.
    e.bounds = Rect{f.minX(), desktop_.flipHeight() - f.maxY(), f.width(), f.height()};
    e.title = w.title();
    e.owner = std::string(SimDesktop::kProgramName);
    e.layer = w.level();
    // A window on every Space gets no space; any other window gets its recorded Space, or the
    // current one.
    if (!joinsAllSpaces(w)) e.space = r.space.value_or(desktop_.currentSpace());
    const Color& c = w.backgroundColor();
    e.color = Rgb{channel(c.red), channel(c.green), channel(c.blue)};
    return e;
}

void SimWindowSystem::removeFromDesktop(const Window& w) {
    if (onDesktop(w)) desktop_.closeWindow(w.windowNumber());
}

void SimWindowSystem::switchToSpaceOf(const Record& r) {
    // Switches only while the program is active, and only for a window tied to one known Space.
    if (!programActive() || joinsAllSpaces(*r.window) || !r.space) return;
    if (*r.space != desktop_.currentSpace()) desktop_.switchSpace(*r.space);
}

void SimWindowSystem::orderIn(Window& w, bool front) {
    Record* r = find(w);
    if (!r) return;
    setClosed(w, false);
    // A window with no Space yet is pinned to the current one; a Space it already has is kept when
    // it is reordered.
    if (!r->space && !joinsAllSpaces(w)) r->space = desktop_.currentSpace();
    r->hiddenByDeactivation = false;
    // retained holds the window while it is shown; weak_from_this gives null when no shared_ptr
    // owns the window.
    r->retained = w.weak_from_this().lock();
    setVisible(w, true);
    if (!onDesktop(w)) {
        WindowSetup setup;
        const SimWindow e = entryFor(w, *r);
        setup.id = e.id;
        setup.pid = e.pid;
        setup.bounds = e.bounds;
        setup.title = e.title;
        setup.owner = e.owner;
        setup.layer = e.layer;
        setup.space = e.space;
        setup.allSpaces = !e.space;
        setup.color = e.color;
        desktop_.openWindow(setup);
        // The painter holds the window weakly, so a window freed while its entry lingers paints
        // nothing.
        desktop_.setWindowPainter(e.id, [weak = w.weak_from_this()](int width, int height, double scale) {
            const auto window = weak.lock();
            return window ? window->picture(width, height, scale) : nullptr;
        });
        if (!front) desktop_.lowerWindow(e.id);
    } else if (front) {
        desktop_.raiseWindow(w.windowNumber());
    } else {
        desktop_.lowerWindow(w.windowNumber());
    }
    if (front) switchToSpaceOf(*r);
}

void SimWindowSystem::orderFront(Window& window) { orderIn(window, true); }

void SimWindowSystem::orderBack(Window& window) { orderIn(window, false); }

void SimWindowSystem::orderOut(Window& window) {
    Record* r = find(window);
    if (!r) return;
    // keep holds the window until the method returns, because retained is reset before the resign
    // calls.
    const WindowRef keep = r->retained;
    r->hiddenByDeactivation = false;
    // Out of the window list it belongs to no Space: ordered in again, it shows on the
    // Space that is active then.
    r->space.reset();
    setVisible(window, false);
    removeFromDesktop(window);
    // Key and main are cleared before resignKey and resignMain run, so the window no longer counts
    // as key or main when it is told.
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
    if (wasKey) window.resignKey();
    if (wasMain) window.resignMain();
}

void SimWindowSystem::makeKey(Window& window) {
    Record* r = find(window);
    if (!r || window.isClosed() || !window.canBecomeKey()) return;
    const WindowRef keepNew = strong(&window);
    switchToSpaceOf(*r);
    handOverKeyAndMain(window, key_, main_);
}

void SimWindowSystem::close(Window& window) {
    Record* r = find(window);
    if (!r || window.isClosed()) return;
    // keep holds the window alive across orderOut, which drops the retained reference.
    const WindowRef keep = strong(&window);
    setClosed(window, true);
    orderOut(window);
}

void SimWindowSystem::changed(Window& window) {
    Record* r = find(window);
    // Only windows with a desktop entry are updated; an ordered-out window picks up its changes
    // when it is ordered in, because entryFor reads the window then.
    if (!r || !onDesktop(window)) return;
    desktop_.updateWindow(entryFor(window, *r));
}

void SimWindowSystem::frontChanged() {
    const bool active = programActive();
    // Only flips are queued: a front change between two other applications leaves activation
    // unchanged and queues nothing.
    if (active == announcedActive_) return;
    announcedActive_ = active;
    RunLoop* loop = RunLoop::mainIfInstalled();
    if (!loop) return;
    loop->async([weak = std::weak_ptr<SimWindowSystem*>(self_)] {
        if (auto self = weak.lock()) (*self)->syncActivation();
    });
}

void SimWindowSystem::syncActivation() {
    // Brings the windows in line with the state now, whatever happened in between: an
    // activation and a deactivation before this block ran still leave no key window.
    if (!programActive()) {
        resignKeyAndMain(key_, main_);
        // Visible windows that hide on deactivation leave the desktop and are marked, so the next
        // activation brings them back.
        for (auto& [number, r] : records_) {
            Window& w = *r.window;
            if (!w.isVisible() || !w.hidesOnDeactivate()) continue;
            setVisible(w, false);
            removeFromDesktop(w);
            r.hiddenByDeactivation = true;
        }
        return;
    }
    // The windows are collected first so that records_ is not being iterated while orderIn calls
    // out to the desktop.
    std::vector<Window*> hidden;
    for (auto& [number, r] : records_)
        if (r.hiddenByDeactivation) hidden.push_back(r.window);
    for (Window* w : hidden) orderIn(*w, true);
}

std::vector<std::string> describeProgramWindows(const SimWindowSystem& windows) {
    std::vector<std::string> out;
    for (const Window* w : windows.allWindows()) {
        const Rect& f = w->frame();
        // none means the window has no recorded Space, as after orderOut or before its first
        // order-in.
        std::string space = "none";
        if (w->collectionBehavior() & WindowCollection::CanJoinAllSpaces)
            space = "all";
        else if (auto s = windows.spaceOf(*w))
            space = std::to_string(*s);
        std::string line =
            "window number=" + std::to_string(w->windowNumber()) + " title=\"" + w->title() +
            "\" level=" + std::to_string(w->level()) + " frame=" + formatNumber(f.minX()) + "," +
            formatNumber(f.minY()) + "," + formatNumber(f.width()) + "," + formatNumber(f.height()) +
            " space=" + space + " visible=" + (w->isVisible() ? "1" : "0") +
            " key=" + (w->isKeyWindow() ? "1" : "0") + " main=" + (w->isMainWindow() ? "1" : "0");
        if (w->isClosed()) line += " closed";
        out.push_back(std::move(line));
    }
    return out;
}

}  // namespace platform::sim
