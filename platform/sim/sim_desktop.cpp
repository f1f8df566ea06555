/*
 * Keeps the simulated desktop's state and the rules for changing it. Changes that alter what a
 * screen shows bump contentVersion_, which capture streams compare between ticks. Pointer moves
 * are confined to the screens through confineAbsolute and clampInto and go through movePointerTo,
 * which notifies motion observers only on a real move. The front application is the last pid in
 * frontHistory_, and its observers run synchronously. Space changes are posted to the main loop
 * instead. Observer lists hold weak pointers whose owners are the tokens handed out, so dropping a
 * token ends that observation.
 */
#include "platform/sim/sim_desktop.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/base/file_url.h"
#include "platform/runloop/run_loop.h"

namespace platform::sim {

// Wrapping the handler lets a token own it through shared_ptr<void> while the lists keep only weak
// pointers.
struct SimDesktop::SpaceObserver {
    std::function<void()> handler;
};

namespace {

// The token owns the observer; the desktop and queued notifications only point at it, so
// dropping the token ends the observation, notifications already queued included.
class OwningObserverToken final : public ObserverToken {
public:
    // shared_ptr<void> lets this one token type own an observer of any type.
    explicit OwningObserverToken(std::shared_ptr<void> observer) : observer_(std::move(observer)) {}

private:
    std::shared_ptr<void> observer_;
};

// The point of a rectangle nearest to p, taking the last point inside as maxX - 1 and
// maxY - 1 (half-open frames: maxX itself belongs to the next screen).
Point clampInto(const Rect& r, Point p) {
    // The max keeps lo <= hi for std::clamp when the frame is narrower than a point. Frame x
    // 0..1440 gives hiX 1439, so x = 1500 clamps to 1439.
    const double hiX = std::max(r.minX(), r.maxX() - 1);
    const double hiY = std::max(r.minY(), r.maxY() - 1);
    return Point{std::clamp(p.x, r.minX(), hiX), std::clamp(p.y, r.minY(), hiY)};
}

// Squared distance is enough for picking the nearest screen and needs no square root.
double distanceSquared(Point a, Point b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

// Whole numbers as integers, as a window server gives them; fractions as doubles.
Value boundsNumber(double v) {
    // 2^53 is about 9.007e15, so below 9e15 a whole double converts to int64 exactly. 100.0
    // becomes the integer 100, while 100.5, NaN and infinities stay doubles.
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9.0e15)
        return Value(static_cast<std::int64_t>(v));
    return Value(v);
}

}  // namespace

std::string fileURL(const std::string& absolutePath) { return fileURLWithPath(absolutePath); }

// The defaults storage is made once here, so it lasts as long as the desktop does. The program's
// application is first in apps_ but not in frontHistory_, so frontApp is null until something
// comes to the front.
SimDesktop::SimDesktop() : defaults_(std::make_shared<MemoryDefaultsStorage>()) {
    program_ = std::make_shared<SimRunningApplication>(
        this, AppSetup{kProgramPid, kProgramName, std::string(kProgramBundleId), Rgb{0x3a, 0x6e, 0xd8}});
    apps_.push_back(program_);
}

SimDesktop::~SimDesktop() {
    // Each application, running or ended, was created with this desktop's pointer and is detached
    // before the desktop goes.
    for (auto& a : apps_) a->detach();
    for (auto& a : ended_) a->detach();
}

// ---- Screens ----

bool SimDesktop::connectScreen(const ScreenSetup& setup) {
    // A duplicate id is refused with nothing changed.
    if (screen(setup.id)) return false;
    screens_.push_back(std::make_shared<SimScreen>(setup));
    ++contentVersion_;
    if (!pointerPlaced_) {
        // The first screen puts the pointer in its middle until something places it.
        pointer_ = Point{std::floor(setup.frame.midX()), std::floor(setup.frame.midY())};
        pointerPlaced_ = true;
    } else {
        // A pointer left off all screens (after the last one was disconnected) is pulled onto the
        // new screen.
        movePointerTo(confineAbsolute(pointer_));
    }
    return true;
}

bool SimDesktop::disconnectScreen(std::uint32_t id) {
    const auto it =
        std::find_if(screens_.begin(), screens_.end(), [&](const auto& s) { return s->displayId() == id; });
    if (it == screens_.end()) return false;
    (*it)->markDisconnected();
    screens_.erase(it);
    ++contentVersion_;
    // A pointer on the screen that went away lands on the nearest remaining one.
    movePointerTo(confineAbsolute(pointer_));
    return true;
}

std::shared_ptr<SimScreen> SimDesktop::screen(std::uint32_t id) const {
    for (const auto& s : screens_)
        if (s->displayId() == id) return s;
    return nullptr;
}

std::shared_ptr<SimScreen> SimDesktop::primaryScreen() const {
    // Primary needs an origin exactly at 0,0; the first match in connection order wins.
    for (const auto& s : screens_)
        if (s->frame().origin == Point{0, 0}) return s;
    return nullptr;
}

double SimDesktop::flipHeight() const {
    if (auto p = primaryScreen()) return p->frame().height();
    if (!screens_.empty()) return screens_.front()->frame().height();
    return 0;
}

std::shared_ptr<SimScreen> SimDesktop::mainScreen() const {
    switch (mainChoice_) {
        case MainChoice::None:
            return nullptr;
        case MainChoice::Id:
            // A chosen screen that is disconnected falls back to the first one. The choice is
            // kept, so reconnecting that id makes it main again.
            if (auto s = screen(mainId_)) return s;
            [[fallthrough]];
        case MainChoice::Default:
            return screens_.empty() ? nullptr : screens_.front();
    }
    return nullptr;
}

std::uint32_t SimDesktop::mainDisplayID() const {
    if (auto s = mainScreen()) return s->displayId();
    // Even with MainChoice::None this gives the first screen's id.
    return screens_.empty() ? 0 : screens_.front()->displayId();
}

// ---- Pointer ----

Point SimDesktop::confineAbsolute(Point p) const {
    if (screens_.empty()) return p;
    const SimScreen* nearest = nullptr;
    double best = std::numeric_limits<double>::infinity();
    for (const auto& s : screens_) {
        // A point inside any screen is kept as it is, even on a screen other than the nearest.
        if (s->frame().contains(p)) return p;
        const double d = distanceSquared(p, clampInto(s->frame(), p));
        // The strict comparison sends a tie to the earlier-connected screen.
        if (d < best) {
            best = d;
            nearest = s.get();
        }
    }
    return nearest ? clampInto(nearest->frame(), p) : p;
}

void SimDesktop::movePointerTo(Point p) {
    // An unchanged point notifies no one.
    if (p == pointer_) return;
    pointer_ = p;
    motionObservers_.notify(pointer_);
}

void SimDesktop::placePointer(Point p) {
    // Marking the pointer as placed stops a later first connectScreen from recentring it.
    pointerPlaced_ = true;
    movePointerTo(confineAbsolute(p));
}

void SimDesktop::stepPointerTo(Point target) {
    if (screens_.empty()) return;
    for (const auto& s : screens_) {
        if (s->frame().contains(target)) {
            // A target inside any screen is reached directly, so a step can cross between touching
            // screens.
            movePointerTo(target);
            return;
        }
    }
    const SimScreen* from = nullptr;
    for (const auto& s : screens_)
        if (s->frame().contains(pointer_)) from = s.get();
    // On screen 0..1440 with the pointer at x 1430, a step of +20 aims at 1450 and stops at 1439.
    // A pointer on no screen is confined to the nearest screen instead.
    movePointerTo(from ? clampInto(from->frame(), target) : confineAbsolute(target));
}

void SimDesktop::warpPointer(Point topLeft) {
    // Every warp is counted, even one that leaves the pointer where it was.
    ++warps_;
    lastWarp_ = topLeft;
    // Flip height 900 turns a window-list y of 100 into a global y of 800.
    placePointer(Point{topLeft.x, flipHeight() - topLeft.y});
}

template <class Event>
ObserverTokenRef SimDesktop::Observers<Event>::add(Handler handler) {
    // The token owns the handler, and the list keeps only a weak pointer.
    auto owned = std::make_shared<Handler>(std::move(handler));
    handlers_.push_back(owned);
    return std::make_shared<OwningObserverToken>(std::move(owned));
}

template <class Event>
void SimDesktop::Observers<Event>::notify(const Event& event) {
    // Expired handlers are pruned first. The copy lets a handler add or drop observers: a handler
    // dropped during the loop fails to lock and is skipped, and one added is not called until the
    // next event.
    std::erase_if(handlers_, [](const auto& w) { return w.expired(); });
    // A handler may add or drop observers while it runs.
    const auto handlers = handlers_;
    for (const auto& weak : handlers)
        if (const auto handler = weak.lock()) (*handler)(event);
}

// The members are defined in this file, so each event type used in the header is instantiated
// here.
template class SimDesktop::Observers<ButtonEvent>;
template class SimDesktop::Observers<Point>;
template class SimDesktop::Observers<WheelEvent>;

void SimDesktop::pressButton() {
    buttonDown_ = true;
    // Without a clock the time is a default TimePoint. The event is stored before observers run,
    // so they find it in buttonEvents(). Repeated presses are each recorded.
    buttonEvents_.push_back(ButtonEvent{true, pointer_, clock_ ? clock_->now() : TimePoint{}});
    buttonObservers_.notify(buttonEvents_.back());
}

void SimDesktop::releaseButton() {
    buttonDown_ = false;
    buttonEvents_.push_back(ButtonEvent{false, pointer_, clock_ ? clock_->now() : TimePoint{}});
    buttonObservers_.notify(buttonEvents_.back());
}

// ---- Applications ----

SimRunningApplicationRef SimDesktop::launchApp(const AppSetup& setup) {
    // Only running applications are checked, so the pid of a terminated one can be launched again.
    if (app(setup.pid)) return nullptr;
    auto a = std::make_shared<SimRunningApplication>(this, setup);
    apps_.push_back(a);
    bringToFront(setup.pid);
    return a;
}

SimRunningApplicationRef SimDesktop::app(std::int32_t pid) const {
    for (const auto& a : apps_)
        if (a->processIdentifier() == pid) return a;
    return nullptr;
}

void SimDesktop::bringToFront(std::int32_t pid) {
    // Erasing first keeps each pid in the history at most once, at the end. Observers run even
    // when the pid was already in front.
    std::erase(frontHistory_, pid);
    frontHistory_.push_back(pid);
    frontChanged();
}

void SimDesktop::passFrontOn(std::int32_t leaving) {
    // Removing the leaving pid makes the entry before it the front application.
    std::erase(frontHistory_, leaving);
    frontChanged();
}

void SimDesktop::frontChanged() {
    std::erase_if(frontObservers_, [](const auto& w) { return w.expired(); });
    // The copy lets a handler register or drop front observers while they run.
    const auto observers = frontObservers_;
    for (const auto& weak : observers)
        if (auto observer = weak.lock()) observer->handler();
}

ObserverTokenRef SimDesktop::observeFrontChange(std::function<void()> handler) {
    auto observer = std::make_shared<SpaceObserver>(SpaceObserver{std::move(handler)});
    frontObservers_.push_back(observer);
    return std::make_shared<OwningObserverToken>(std::move(observer));
}

void SimDesktop::raiseWindowsOf(std::int32_t pid) {
    // A stable partition keeps the application's windows in their order, now in front.
    std::stable_partition(windows_.begin(), windows_.end(),
                          [&](const SimWindow& w) { return w.pid == pid && w.showsOn(currentSpace_); });
}

void SimDesktop::closeWindowsOf(std::int32_t pid) {
    // The content version is not bumped here; both callers bump it themselves.
    std::erase_if(windows_, [&](const SimWindow& w) { return w.pid == pid; });
}

bool SimDesktop::terminateApp(std::int32_t pid) {
    // The program's own process cannot be terminated this way.
    if (pid == kProgramPid) return false;
    const auto it = std::find_if(apps_.begin(), apps_.end(),
                                 [&](const auto& a) { return a->processIdentifier() == pid; });
    if (it == apps_.end()) return false;
    (*it)->markTerminated();
    // Ended applications are kept, so they stay alive and are detached with the desktop.
    ended_.push_back(*it);
    apps_.erase(it);
    passFrontOn(pid);
    closeWindowsOf(pid);
    ++contentVersion_;
    return true;
}

// The options are ignored.
bool SimDesktop::activateApp(std::int32_t pid, unsigned /*options*/) {
    if (!app(pid)) return false;
    bringToFront(pid);
    raiseWindowsOf(pid);
    ++contentVersion_;
    return true;
}

SimRunningApplicationRef SimDesktop::frontApp() const {
    if (frontHistory_.empty()) return nullptr;
    return app(frontHistory_.back());
}

void SimDesktop::deactivateProgram() {
    // Does nothing unless the program is the front application.
    if (!frontHistory_.empty() && frontHistory_.back() == kProgramPid) passFrontOn(kProgramPid);
}

void SimDesktop::programQuit() {
    passFrontOn(kProgramPid);
    closeWindowsOf(kProgramPid);
    ++contentVersion_;
    // Forgetting the weak references means the program's Space handlers never run again, even
    // while their tokens live. Front, button, motion and wheel observers are kept.
    spaceObservers_.clear();
}

void SimDesktop::requestProgramTerminate() {
    ++terminateRequests_;
    // The request is counted even when no handler is set.
    if (onTerminate_) onTerminate_();
}

// ---- Spaces ----

bool SimDesktop::setSpaces(int count, int current) {
    // Rejected values change nothing. Windows on Spaces above the new count are left as they are.
    if (count < 1 || current < 1 || current > count) return false;
    spaceCount_ = count;
    currentSpace_ = current;
    ++contentVersion_;
    return true;
}

bool SimDesktop::switchSpace(int space) {
    if (space < 1 || space > spaceCount_) return false;
    // Switching to the current Space still bumps the version and posts the notification.
    currentSpace_ = space;
    ++contentVersion_;
    RunLoop* loop = RunLoop::mainIfInstalled();
    std::erase_if(spaceObservers_, [](const auto& w) { return w.expired(); });
    // Without a main loop installed, the switch happens but nothing is posted.
    if (!loop) return true;
    for (const auto& weak : spaceObservers_) {
        // Each observer gets its own block holding only a weak pointer, so dropping a token before
        // the block runs cancels that handler.
        loop->async([weak] {
            if (auto observer = weak.lock()) observer->handler();
        });
    }
    return true;
}

ObserverTokenRef SimDesktop::observeActiveSpaceChange(std::function<void()> handler) {
    auto observer = std::make_shared<SpaceObserver>(SpaceObserver{std::move(handler)});
    spaceObservers_.push_back(observer);
    return std::make_shared<OwningObserverToken>(std::move(observer));
}

// ---- Windows ----

std::vector<SimWindow>::iterator SimDesktop::findWindow(std::uint32_t id) {
    return std::find_if(windows_.begin(), windows_.end(), [&](const SimWindow& w) { return w.id == id; });
}

const SimWindow* SimDesktop::window(std::uint32_t id) const {
    for (const auto& w : windows_)
        if (w.id == id) return &w;
    return nullptr;
}

bool SimDesktop::openWindow(const WindowSetup& setup) {
    if (window(setup.id)) return false;
    const auto owner = app(setup.pid);
    if (!owner) return false;
    static constexpr Rgb palette[] = {{0xd9, 0x4f, 0x3d}, {0x3d, 0x8b, 0xd9}, {0x4f, 0xb8, 0x5a},
                                      {0xe0, 0xa1, 0x2b}, {0x8e, 0x5c, 0xc9}, {0x2b, 0xb5, 0xb0},
                                      {0xd9, 0x5f, 0x9e}, {0x7a, 0x7a, 0x7a}};
    SimWindow w;
    w.id = setup.id;
    w.pid = setup.pid;
    w.bounds = setup.bounds;
    // With noTitle the title stays absent; otherwise it is the given title or an empty string. The
    // owner defaults to the application's name.
    if (!setup.noTitle) w.title = setup.title.value_or(std::string());
    if (!setup.noOwner) w.owner = setup.owner.value_or(owner->name());
    w.layer = setup.layer;
    // With allSpaces the space is left unset; otherwise it is the given one or the current Space.
    if (!setup.allSpaces) w.space = setup.space.value_or(currentSpace_);
    // Without a colour, the id picks one of the 8 palette entries: id 11 uses entry 3.
    w.color = setup.color.value_or(palette[setup.id % 8]);
    w.offscreen = setup.offscreen;
    // windows_ runs front to back, so inserting at the start opens the window in front.
    windows_.insert(windows_.begin(), std::move(w));
    ++contentVersion_;
    return true;
}

bool SimDesktop::closeWindow(std::uint32_t id) {
    const auto it = findWindow(id);
    if (it == windows_.end()) return false;
    windows_.erase(it);
    // The window's painter goes with it.
    painters_.erase(id);
    ++contentVersion_;
    return true;
}

void SimDesktop::setWindowPainter(std::uint32_t id, WindowPainter painter) {
    // A painter for an unknown window is ignored, and a null painter removes the current one.
    if (findWindow(id) == windows_.end()) return;
    if (painter)
        painters_[id] = std::move(painter);
    else
        painters_.erase(id);
}

bool SimDesktop::raiseWindow(std::uint32_t id) {
    const auto it = findWindow(id);
    if (it == windows_.end()) return false;
    // The found window moves to the front, and the others keep their order.
    std::rotate(windows_.begin(), it, it + 1);
    ++contentVersion_;
    return true;
}

bool SimDesktop::lowerWindow(std::uint32_t id) {
    const auto it = findWindow(id);
    if (it == windows_.end()) return false;
    // The found window moves to the back, and the others keep their order.
    std::rotate(it, it + 1, windows_.end());
    ++contentVersion_;
    return true;
}

bool SimDesktop::updateWindow(const SimWindow& changed) {
    const auto it = findWindow(changed.id);
    if (it == windows_.end()) return false;
    *it = changed;
    ++contentVersion_;
    return true;
}

bool SimDesktop::setWindowBounds(std::uint32_t id, const Rect& bounds) {
    const auto it = findWindow(id);
    if (it == windows_.end()) return false;
    it->bounds = bounds;
    ++contentVersion_;
    return true;
}

List SimDesktop::onScreenWindowList() const {
    std::vector<const SimWindow*> shown;
    for (const auto& w : windows_)
        if (w.showsOn(currentSpace_)) shown.push_back(&w);
    // The stable sort puts higher layers first and keeps front-to-back order within a layer.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const SimWindow* a, const SimWindow* b) { return a->layer > b->layer; });
    List out;
    out.reserve(shown.size() + injected_.size());
    for (const SimWindow* w : shown) {
        Dictionary e;
        e["kCGWindowOwnerPID"] = Value(static_cast<std::int64_t>(w->pid));
        if (w->owner) e["kCGWindowOwnerName"] = Value(*w->owner);
        e["kCGWindowIsOnscreen"] = Value(w->offscreen ? 0 : 1);
        e["kCGWindowLayer"] = Value(w->layer);
        // A title is listed only with the Screen Recording permission or for the program's own
        // windows.
        if (w->title && (screenRecording_ || w->pid == kProgramPid)) e["kCGWindowName"] = Value(*w->title);
        e["kCGWindowNumber"] = Value(w->id);
        e["kCGWindowBounds"] = Value(Dictionary{{"X", boundsNumber(w->bounds.minX())},
                                                {"Y", boundsNumber(w->bounds.minY())},
                                                {"Width", boundsNumber(w->bounds.width())},
                                                {"Height", boundsNumber(w->bounds.height())}});
        out.push_back(Value(std::move(e)));
    }
    // Injected entries always follow the real windows, whatever their layer.
    for (const auto& v : injected_) out.push_back(v);
    return out;
}

// ---- Desktop pictures ----

void SimDesktop::setDesktopPicture(std::uint32_t screenId, DesktopPicture picture) {
    // Any set bumps the version, even one that repeats the current picture.
    pictures_[screenId] = std::move(picture);
    ++contentVersion_;
}

DesktopPicture SimDesktop::desktopPicture(std::uint32_t screenId) const {
    const auto it = pictures_.find(screenId);
    // A screen without a picture gets a default-constructed one.
    return it == pictures_.end() ? DesktopPicture{} : it->second;
}

std::optional<std::string> SimDesktop::desktopImageURL(std::uint32_t screenId) const {
    const DesktopPicture p = desktopPicture(screenId);
    switch (p.kind) {
        case DesktopPicture::Kind::None:
            return std::nullopt;
        case DesktopPicture::Kind::File:
            return fileURL(p.path);
        case DesktopPicture::Kind::Solid:
            return std::string(DesktopPicture::kSolidURL);
        case DesktopPicture::Kind::Unreadable:
            return fileURL(DesktopPicture::kUnreadablePath);
    }
    return std::nullopt;
}

// ---- System ----

bool SimDesktop::openURL(const std::string& url) {
    // Anything with a scheme opens; a bare word has nothing to open it.
    const auto colon = url.find(':');
    // "a:b" opens, while "word" and ":b" are refused and not recorded.
    if (colon == std::string::npos || colon == 0) return false;
    openedURLs_.push_back(url);
    return true;
}

std::optional<std::string> SimDesktop::urlForApplication(const std::string& bundleIdentifier) const {
    // Two bundle identifiers have fixed paths. Others are found among running applications and
    // take their paths from the application name.
    if (bundleIdentifier == "com.apple.Terminal")
        return std::string("/System/Applications/Utilities/Terminal.app");
    if (bundleIdentifier == kProgramBundleId) return std::string("/Applications/Vantorel.app");
    for (const auto& a : apps_)
        if (a->bundleIdentifier() == bundleIdentifier) return "/Applications/" + a->name() + ".app";
    return std::nullopt;
}

// ---- Output ----

void SimDesktop::recordLine(std::string_view line) {
    // The listener is copied under the lock and called outside it, so a listener that calls
    // recordLine or setLineListener does not deadlock.
    std::function<void(std::string_view)> listener;
    {
        std::lock_guard lock(linesMutex_);
        lines_.emplace_back(line);
        listener = lineListener_;
    }
    if (listener) listener(line);
}

std::vector<std::string> SimDesktop::lines() const {
    std::lock_guard lock(linesMutex_);
    // Returns a copy made under the lock, so callers on other threads see a consistent list.
    return lines_;
}

void SimDesktop::setLineListener(std::function<void(std::string_view)> listener) {
    std::lock_guard lock(linesMutex_);
    lineListener_ = std::move(listener);
}

}  // namespace platform::sim
