#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/geometry.h"
#include "platform/base/value.h"
#include "platform/desktop/system_info.h"
#include "platform/desktop/user_defaults.h"
#include "platform/desktop/workspace.h"
#include "platform/imaging/image.h"
#include "platform/sim/desktop_picture.h"
#include "platform/sim/sim_running_application.h"
#include "platform/sim/sim_screen.h"
#include "platform/sim/sim_window.h"

namespace platform::sim {

enum class LoginItemFailure { None, Register, Unregister, Both };

// A press or release of the left button, where and when it happened.
struct ButtonEvent {
    bool down = false;
    Point location{};
    TimePoint time{};
};

// A turn of the scroll wheel by `deltaY` points, where the pointer was.
struct WheelEvent {
    Point location{};
    double deltaY = 0;
};

// The simulated desktop's world: screens, pointer, applications, Spaces, windows, desktop
// pictures and the system's settings. It outlives the program's runs (a restart keeps it)
// and is read and changed through the platform interfaces (sim_platform.h) and directly by
// scenarios and tests. Main thread only, except the output copy.
//
// Coordinates: global points have their origin at the bottom-left of the primary screen
// (the one whose frame starts at 0,0), y upwards; window bounds and warp targets use the
// window-list space, origin at the primary screen's top-left corner, y downwards.
class SimDesktop {
public:
    // This program's own process.
    static constexpr std::int32_t kProgramPid = 1000;
    static constexpr const char* kProgramName = "Vantorel";
    static constexpr const char* kProgramBundleId = "org.pellworth.Vantorel";

    SimDesktop();
    ~SimDesktop();
    SimDesktop(const SimDesktop&) = delete;
    SimDesktop& operator=(const SimDesktop&) = delete;

    // The clock for time stamps (button events); set by SimPlatform.
    void attachClock(const Clock* clock) { clock_ = clock; }

    // ---- Screens ----
    // False when a connected screen already has that id.
    bool connectScreen(const ScreenSetup& setup);
    bool disconnectScreen(std::uint32_t id);
    // Connected screens in the order they were connected.
    const std::vector<std::shared_ptr<SimScreen>>& screens() const { return screens_; }
    std::shared_ptr<SimScreen> screen(std::uint32_t id) const;
    // The screen whose frame starts at 0,0; absent when none does.
    std::shared_ptr<SimScreen> primaryScreen() const;
    // The height that flips between global points and window-list space: the primary
    // screen's (or, without one, the first screen's) frame height; 0 without screens.
    double flipHeight() const;
    // Main screen: by default the first connected screen; a chosen one while it stays
    // connected; or none.
    void setMainScreen(std::uint32_t id) {
        mainChoice_ = MainChoice::Id;
        mainId_ = id;
    }
    void setNoMainScreen() { mainChoice_ = MainChoice::None; }
    void setDefaultMainScreen() { mainChoice_ = MainChoice::Default; }
    std::shared_ptr<SimScreen> mainScreen() const;
    // The main screen's id, else the first screen's, else 0.
    std::uint32_t mainDisplayID() const;

    // ---- Pointer ----
    Point pointerLocation() const { return pointer_; }
    // Puts the pointer at a point, moved onto the nearest screen when it is off all of them.
    void placePointer(Point p);
    // One step of a mouse motion: a step that would leave the screens stops on the side of
    // the screen the pointer was on, every side alike: minX / minY at the left and bottom,
    // and at the right and top the last number below maxX / maxY (the frame is half-open, so
    // the pointer stays on that screen).
    void movePointerBy(Point delta) { stepPointerTo(Point{pointer_.x + delta.x, pointer_.y + delta.y}); }
    // The same step given as the point it aims at.
    void stepPointerTo(Point target);
    // A warp to a point in window-list space: recorded as given, applied converted back
    // to global points and confined like placePointer.
    void warpPointer(Point topLeft);
    std::size_t warpCount() const { return warps_; }
    std::optional<Point> lastWarp() const { return lastWarp_; }
    void hideCursor() { ++cursorHides_; }
    void showCursor() { ++cursorShows_; }
    int cursorHides() const { return cursorHides_; }
    int cursorShows() const { return cursorShows_; }
    // The left button.
    void pressButton();
    void releaseButton();
    bool isButtonDown() const { return buttonDown_; }
    const std::vector<ButtonEvent>& buttonEvents() const { return buttonEvents_; }
    // The handler runs at each press and release, before pressButton/releaseButton return.
    ObserverTokenRef observeButton(std::function<void(const ButtonEvent&)> handler) {
        return buttonObservers_.add(std::move(handler));
    }
    // The handler runs with the pointer's new location each time it moves (a step of a
    // motion, a placement, a warp), before the call that moved it returns.
    ObserverTokenRef observePointerMotion(std::function<void(const Point&)> handler) {
        return motionObservers_.add(std::move(handler));
    }
    // The user turns the scroll wheel by `deltaY` points where the pointer is (positive:
    // the content under it moves up, showing what lies below); the handlers run at once.
    void turnWheel(double deltaY) { wheelObservers_.notify(WheelEvent{pointer_, deltaY}); }
    ObserverTokenRef observeWheel(std::function<void(const WheelEvent&)> handler) {
        return wheelObservers_.add(std::move(handler));
    }
    // ---- Screen lock ----
    // A screen locker or the screen saver comes up (or another program takes the input), or
    // goes; the system reports a lock at once.
    void setScreenLocked(bool locked) {
        screenLocked_ = locked;
        lockReported_ = lockReported_ || locked;
    }
    bool isScreenLocked() const { return screenLocked_; }
    // The program asks whether the screen is locked; each ask is counted.
    bool askScreenLocked() {
        ++screenLockAsks_;
        if (!screenLocked_) lockReported_ = false;
        return screenLocked_;
    }
    bool screenLockReported() const { return lockReported_; }
    std::size_t screenLockAsks() const { return screenLockAsks_; }

    // What the user did to the program's own controls (status-bar item, panels), as the
    // scenario wrote it; the program's handling comes with those controls.
    void recordUserAction(std::string action) { userActions_.push_back(std::move(action)); }
    const std::vector<std::string>& userActions() const { return userActions_; }

    // ---- Applications ----
    // Launches an application; it comes to the front. Null when that pid is running.
    SimRunningApplicationRef launchApp(const AppSetup& setup);
    // A running application (including this program's own).
    SimRunningApplicationRef app(std::int32_t pid) const;
    SimRunningApplicationRef programApp() const { return program_; }
    // Running applications in launch order, this program's first.
    const std::vector<SimRunningApplicationRef>& runningApps() const { return apps_; }
    // It quits: its windows close, the front passes to the application in front before it.
    bool terminateApp(std::int32_t pid);
    // Brings it to the front and raises its windows of the current Space, keeping their order.
    bool activateApp(std::int32_t pid, unsigned options = 0);
    SimRunningApplicationRef frontApp() const;
    // This program gives up the front: the application that was in front before it returns.
    void deactivateProgram();
    // This program's process ends (for a restart): its windows close, the front passes on,
    // and the Space observers it registered are forgotten.
    void programQuit();

    // This program's menu-bar height; absent when it has no menu bar.
    void setMenuBarHeight(std::optional<double> h) { menuBarHeight_ = h; }
    std::optional<double> menuBarHeight() const { return menuBarHeight_; }
    // Called when the program asks to terminate itself.
    void setTerminateHandler(std::function<void()> handler) { onTerminate_ = std::move(handler); }
    void requestProgramTerminate();
    int terminateRequests() const { return terminateRequests_; }

    // ---- Spaces ----
    // N Spaces numbered 1..N; false (and no change) when current is not one of them.
    bool setSpaces(int count, int current);
    int spaceCount() const { return spaceCount_; }
    int currentSpace() const { return currentSpace_; }
    // Switches and posts the Space-change notification: each observer's handler runs as a
    // block on the main loop, never before this returns. False for a Space that does not exist.
    bool switchSpace(int space);
    ObserverTokenRef observeActiveSpaceChange(std::function<void()> handler);
    // The handler runs, during the change, each time the front application changes.
    ObserverTokenRef observeFrontChange(std::function<void()> handler);

    // ---- Windows ----
    // Opens a window in front of the others. False when the id is open or the pid runs no
    // application.
    bool openWindow(const WindowSetup& setup);
    bool closeWindow(std::uint32_t id);
    bool raiseWindow(std::uint32_t id);
    bool setWindowBounds(std::uint32_t id, const Rect& bounds);
    // Sends a window behind the others.
    bool lowerWindow(std::uint32_t id);
    // Replaces the open window with the same id, keeping its place in the order.
    bool updateWindow(const SimWindow& changed);
    // What an open window shows, painted on demand at a size in pixels and a backing scale
    // (the program's own windows draw their content); a window without one is filled with
    // its colour. It goes when the window closes.
    using WindowPainter = std::function<ImageRef(int width, int height, double scale)>;
    void setWindowPainter(std::uint32_t id, WindowPainter painter);
    const SimWindow* window(std::uint32_t id) const;
    // Every open window, front to back, on every Space.
    const std::vector<SimWindow>& windows() const { return windows_; }
    // The window server's list: the windows of the current Space and of all Spaces, higher
    // layers first, then front to back; entries added by injectWindowListEntry follow.
    // Without the Screen Recording permission the names of other processes' windows are
    // left out, as the system does.
    List onScreenWindowList() const;
    // Adds an entry as it is (malformed ones too) to the end of every later list.
    void injectWindowListEntry(Value entry) { injected_.push_back(std::move(entry)); }
    // While set, the window server gives no list at all.
    void setWindowListFails(bool fails) { windowListFails_ = fails; }
    bool windowListFails() const { return windowListFails_; }
    void clearInjectedWindowListEntries() { injected_.clear(); }

    // ---- Desktop pictures ----
    void setDesktopPicture(std::uint32_t screenId, DesktopPicture picture);
    DesktopPicture desktopPicture(std::uint32_t screenId) const;
    std::optional<std::string> desktopImageURL(std::uint32_t screenId) const;

    // ---- Pixels ----
    // What the screen shows, at its backing scale: the desktop picture scaled to fill it (a
    // neutral grey without one or when it cannot be read), then the current Space's
    // on-screen windows back to front, each filled with its colour. Null for an unknown id.
    ImageRef composeScreen(std::uint32_t displayId) const { return composeScreen(displayId, {}); }
    // The same without the windows of the processes `excludedPids` (what a capture that
    // leaves those applications out sees).
    ImageRef composeScreen(std::uint32_t displayId, const std::vector<std::int32_t>& excludedPids) const;
    // Goes up with every change that can alter what a screen shows: screens, Spaces,
    // windows and their order, desktop pictures.
    std::uint64_t contentVersion() const { return contentVersion_; }
    // Every screen composed into one picture laid out as the screens are (window-list
    // space), at the largest backing scale; black where no screen is. Null without screens.
    ImageRef composeDesktop() const;
    static constexpr Rgba8 kNeutralGrey{128, 128, 128, 255};
    static constexpr Rgba8 kSolidSilver{192, 192, 192, 255};

    // ---- System ----
    void setSystemVersion(OperatingSystemVersion v) { version_ = v; }
    OperatingSystemVersion systemVersion() const { return version_; }
    void setScreenRecordingPermitted(bool granted) { screenRecording_ = granted; }
    bool screenRecordingPermitted() const { return screenRecording_; }
    void setLoginItemFailure(LoginItemFailure f) { loginItemFailure_ = f; }
    LoginItemFailure loginItemFailure() const { return loginItemFailure_; }
    bool openURL(const std::string& url);
    void openApplication(const std::string& url) { openedApplications_.push_back(url); }
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }
    const std::vector<std::string>& openedApplications() const { return openedApplications_; }
    std::optional<std::string> urlForApplication(const std::string& bundleIdentifier) const;

    // ---- The user-defaults store, kept across restarts ----
    const std::shared_ptr<MemoryDefaultsStorage>& defaultsStorage() const { return defaults_; }

    // ---- Output ----
    // Keeps a copy of a printed line and hands it to the listener. Any thread.
    void recordLine(std::string_view line);
    std::vector<std::string> lines() const;
    void setLineListener(std::function<void(std::string_view)> listener);

private:
    enum class MainChoice { Default, Id, None };
    struct SpaceObserver;

    // Handlers of one kind of event, owned by the tokens handed out for them: dropping a
    // token ends its observation.
    template <class Event>
    class Observers {
    public:
        using Handler = std::function<void(const Event&)>;
        ObserverTokenRef add(Handler handler);
        void notify(const Event& event);

    private:
        std::vector<std::weak_ptr<Handler>> handlers_;
    };

    std::vector<SimWindow>::iterator findWindow(std::uint32_t id);
    void bringToFront(std::int32_t pid);
    void raiseWindowsOf(std::int32_t pid);
    void closeWindowsOf(std::int32_t pid);
    void passFrontOn(std::int32_t leaving);
    void frontChanged();
    Point confineAbsolute(Point p) const;

    const Clock* clock_ = nullptr;

    std::vector<std::shared_ptr<SimScreen>> screens_;
    MainChoice mainChoice_ = MainChoice::Default;
    std::uint32_t mainId_ = 0;

    Point pointer_;
    bool pointerPlaced_ = false;
    std::size_t warps_ = 0;
    bool screenLocked_ = false;
    bool lockReported_ = false;
    std::size_t screenLockAsks_ = 0;
    std::optional<Point> lastWarp_;
    int cursorHides_ = 0;
    int cursorShows_ = 0;
    bool buttonDown_ = false;
    std::vector<ButtonEvent> buttonEvents_;
    std::vector<std::string> userActions_;

    SimRunningApplicationRef program_;
    std::vector<SimRunningApplicationRef> apps_;
    std::vector<SimRunningApplicationRef> ended_;
    // Activation order, most recent last; the front application is the last running one.
    std::vector<std::int32_t> frontHistory_;
    std::optional<double> menuBarHeight_ = 24.0;
    std::function<void()> onTerminate_;
    int terminateRequests_ = 0;

    int spaceCount_ = 1;
    int currentSpace_ = 1;
    std::vector<std::weak_ptr<SpaceObserver>> spaceObservers_;
    std::vector<std::weak_ptr<SpaceObserver>> frontObservers_;
    Observers<ButtonEvent> buttonObservers_;
    Observers<Point> motionObservers_;
    Observers<WheelEvent> wheelObservers_;
    void movePointerTo(Point p);

    std::vector<SimWindow> windows_;  // front to back
    std::map<std::uint32_t, WindowPainter> painters_;
    List injected_;
    bool windowListFails_ = false;

    std::uint64_t contentVersion_ = 0;

    std::map<std::uint32_t, DesktopPicture> pictures_;
    mutable std::map<std::string, ImageRef> decodedPictures_;

    OperatingSystemVersion version_{14, 0, 0};
    bool screenRecording_ = true;
    LoginItemFailure loginItemFailure_ = LoginItemFailure::None;
    std::vector<std::string> openedURLs_;
    std::vector<std::string> openedApplications_;

    std::shared_ptr<MemoryDefaultsStorage> defaults_;

    mutable std::mutex linesMutex_;
    std::vector<std::string> lines_;
    std::function<void(std::string_view)> lineListener_;
};

}  // namespace platform::sim
