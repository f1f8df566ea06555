#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/geometry.h"
#include "platform/base/value.h"
#include "platform/desktop/running_application.h"
#include "platform/desktop/screen.h"
#include "platform/imaging/imaging_context.h"
#include "platform/runloop/run_loop.h"
#include "platform/runloop/task.h"
#include "src/capture/capture_display.h"
#include "src/config/app_title.h"
#include "src/windowmodel/ordering.h"

namespace vantorel {

class DisplaysManager;
class QuillonPlaceholder;

// The display id of a screen: "NSScreenNumber" of its device description as an unsigned
// 32-bit number; the main display's id when the key is missing or holds something else.
std::uint32_t displayID(const platform::Screen& screen);

// The height of the primary screen (the one whose frame starts at 0, 0), which flips between
// global points and the top-left space of the window list and of warps; the first listed
// screen stands in when none does. Absent without any screen.
std::optional<double> primaryScreenHeight();

// Screens are the same screen when they are the same object.
inline bool sameScreen(const platform::ScreenRef& a, const platform::ScreenRef& b) { return a == b; }

// The record of one connected screen: its geometry, the user's switches for it, the state
// of the edge routine and of the overlay on it, its desktop Spaces and the window model's
// records of the applications in front on it. Every field is read and written directly,
// on the main thread.
class Display : public std::enable_shared_from_this<Display> {
public:
    // Along-the-edge state of the Dock-side slow-down.
    class AlongLine {
    public:
        double aboveBy = 0;  // distance of the pointer from the edge it moves along
        double alterBy = 0;  // ratio of the pointer speed to the top speed
    };

    // The window model's record of one application on this display (app_windows.h).
    class AppWindows;
    // The window model's record of one window, named Display::AppWindows::Window where
    // AppWindows is complete (app_window.h).
    class AppWindowsWindow;

    // What one window-list pass hands back to its window check.
    struct WindowListPass {
        // The chosen entry; absent until a candidate is accepted.
        std::optional<platform::Dictionary> winner;
        // A window in front of the first candidate overlaps the chosen one.
        bool covered = false;
        // The window number of this program's placeholder seen on screen, or -1.
        std::int64_t spaceId = -1;
    };

    // The context in which the average colour of window previews is rendered.
    struct AverageColorContext {
        std::string workingColorSpace;
        platform::ImagingContext context;
    };

    // The colour space of a screen that reports none.
    static constexpr const char* kDeviceRGB = "Device RGB";

    // Makes the record for `screen` and starts its window-check timer.
    static std::shared_ptr<Display> make(const std::shared_ptr<DisplaysManager>& manager,
                                         platform::ScreenRef screen);
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;
    ~Display();

    // Two records are equal when their screens are.
    friend bool operator==(const Display& a, const Display& b) { return sameScreen(a.screen, b.screen); }

    // --- fields, in declaration order ---
    bool found = true;
    platform::ScreenRef screen;
    std::weak_ptr<DisplaysManager> manager;
    bool isMain = false;
    platform::Rect frame;
    platform::Rect sizeFrame;
    double scale = 0;
    std::map<std::int32_t, std::shared_ptr<AppWindows>> apps;
    std::optional<CaptureDisplay> scDisplay;
    double scaleCapture = 2.0;
    bool mouseIn = false;
    bool isFullscreen = false;
    std::int64_t currentSpaceId = -1;
    std::map<std::int64_t, std::shared_ptr<QuillonPlaceholder>> spaces;
    std::shared_ptr<QuillonPlaceholder> curPlaceholder;
    const std::string myAppTitle = kAppTitle;
    const std::string lowerTitle;
    const std::vector<std::string> excludedApps;
    const std::shared_ptr<AverageColorContext> contextAvgColor;
    std::shared_ptr<AppWindowsWindow> lastAppWin;
    platform::Rect winnerRect;
    platform::Rect prevWinnerRect;
    bool previewUpdated = false;
    bool ready = false;
    std::optional<std::string> curDesktopUrl = std::string("zero");
    bool disable = false;
    double scarfWeight = 0;
    double activateOnPixelsLimit = 35;
    double moveOnPixels = 0;
    const double activateOnPixelsLimitSlowering = 20;
    const double overscreenAboveLimit;
    double overscreenSize;
    platform::Point mouseScarf;
    int side = -1;
    double aboveByPixels = 0;
    double aboveBy = 0;
    platform::Point prevMouse;
    platform::Point accumulatedDelta;
    const double accumulateWeight = 60;
    double maxAccumulate = 0.1;
    double avgSpeed = 1.0;
    int alterMouse = 0;
    double maxSpeed = 1.0;
    platform::Point compensateAboveByCursor;
    bool windowHidden = false;
    platform::RunningApplicationRef curFrontApp;
    int sideToClose = -1;
    bool activateNewApp = false;
    double accumulatedAboveByDiff = 0;
    double batteryDivider = 1.0;
    bool timerHideWindowStarted = false;
    std::array<bool, 4> activateSide{true, true, true, false};
    std::shared_ptr<AlongLine> alongLine = std::make_shared<AlongLine>();
    std::int64_t checkForUpdateFrontmostApp = 0;

    // --- operations ---
    // The application records by avgTime, largest first; equal keys leave one record.
    Ordering<AppWindows> getOrderedApps() const;
    // Drops window `number` from every application record of this display.
    void removeWindow(std::int64_t number);
    // Switches to `win`'s Space, when it is known and not the current one: 0.75 s later the
    // program brings that Space's placeholder forward, another 0.75 s later the window's
    // application comes to the front.
    void switchToSpace(const std::shared_ptr<AppWindowsWindow>& win);
    // The two steps of the switch, each run by a one-shot timer.
    static void activateSpacePlaceholder(const std::shared_ptr<AppWindowsWindow>& win,
                                         const std::shared_ptr<Display>& display);
    static void activateWindowApp(const std::shared_ptr<AppWindowsWindow>& win);
    // Reads the screen's geometry and the per-display switches.
    void loadScreenInfo();
    // The window check of the window model: records the front application, reads the
    // window list, learns the Space, ages vanished windows, chooses the working window and,
    // when due or forced, asks for its preview.
    void checkForScreenshot(bool forceShot);
    // One walk over the on-screen window list for the window check: marks the remembered
    // windows it sees, the full-screen state, the front application's working window and
    // whether it is covered, and the placeholder that names the current Space.
    void scanWindowList(const platform::List& list, const std::optional<std::string>& frontName,
                        std::int32_t pid, AppWindows& front, WindowListPass& pass);
    // Queued by the window check: cuts `win`'s preview from the recorder's last frame in a
    // task bound to the main thread.
    static void scheduleWindowPreview(const std::shared_ptr<Display>& display,
                                      const platform::Dictionary& bounds,
                                      const std::shared_ptr<AppWindowsWindow>& win);
    // The preview itself: crop, scale, store and average colour.
    static void updateWindowPreview(const std::shared_ptr<Display>& display,
                                    const platform::Dictionary& bounds,
                                    const std::shared_ptr<AppWindowsWindow>& win);
    // The pointer has just entered this display.
    void newSet();
    // Distance of `point` from `side`, in points divided by the backing scale: positive
    // inside the frame, negative past the side.
    double distanceToSide(int side, platform::Point point) const;
    // Reloads the desktop picture when this display's picture address changed. The task
    // holds the record until it has finished.
    platform::Task<> updateDesktopPicture();
    // Shows the manager's desktop picture as the scene background.
    void updateSceneBackground();
    // Puts the built-in picture into the manager's desktop picture.
    void loadDefaultWallpaper();
    // Shows the overlay window over this display, builds the strip, takes the focus and asks
    // for capture at 25 frames per second.
    void showOverlayWindow();
    // Queues a re-render of the root view and a restyle of the overlay window.
    void refreshOverlayWindow();
    // Hides the overlay, hands the focus back, and 1.0 s later returns capture to 5 frames per
    // second if the display is still idle (a later hide takes that check over). Does nothing
    // while the overlay is hidden.
    void hideOverlayWindow();
    // Block queued by showOverlayWindow: capture at 25 frames per second, then a refresh.
    void beginOverlayRecording();
    // 1.0 s after a hide, on the current display only: capture back at 5 frames per second
    // and the cards black once no side is active and no strip is out; while a side is
    // active with the overlay hidden, the same check again a second later.
    void endOverlayRecording();
    // Hides the overlay if the delayed hide is still pending.
    void delayedHide();
    // One tick of the edge routine with the pointer location in global points.
    void updateOverscreen(platform::Point location);

    // Camera moves of the scene, run as tasks bound to the main thread.
    static platform::Task<> closeSidePreview(std::shared_ptr<Display> display, int side);
    static platform::Task<> updateSidePreview(std::shared_ptr<Display> display, int side);
    static platform::Task<> refreshDesktopPicture(std::shared_ptr<Display> display);

    // Body of the window-check timer.
    void screenshotTimerTick(std::int64_t& counter, std::int64_t divisor);
    // Stops the window-check timer (the record was dropped from the display list).
    void stopWindowCheck();

    // Window checks run so far, and how many of them were forced.
    std::uint64_t windowChecks = 0;
    std::uint64_t forcedWindowChecks = 0;

    // The smoothing weight for a sensitivity: Sensivity x 0.001, or the built-in
    // sensitivity's weight where that weight would make the smoothing diverge (at or below
    // -0.5, or not finite).
    static double smoothingWeight(double sensivity);

private:
    Display(const std::shared_ptr<DisplaysManager>& manager, platform::ScreenRef screen);
    void init();

    // The values of one tick that the second half of the tick takes over.
    struct Tick {
        double x = 0;
        double y = 0;
        double speed = 0;
        bool vertical = true;
        int parity = -1;
    };
    // The overscreen amount in points, the overlay around it, the camera, and the pointer
    // correction: the second half of every tick that goes on past the side choice.
    void updateOverscreenAmount(DisplaysManager& manager, Tick tick);
    void correctPointer(Tick tick, double old);
    void warpPointer(platform::Point target);
    // The Dock side: from the main screen's visible frame; -1 (no side) without a main screen.
    static int dockSide();
    // The Dock side a screen's frame and visible frame show: the bottom when the visible
    // frame starts above the frame's bottom, else the left when it starts right of the
    // frame's left, else the right when it ends left of the frame's right; -1 when the
    // visible frame leaves all three sides of the frame free.
    static int dockSideOf(platform::Rect frame, platform::Rect visible);
    // Whether `point` lies on the stretch of side `side` that a panel along a neighbouring
    // side covers: beyond the end of this screen's visible frame along that side.
    bool besidePanel(int side, platform::Point point) const;

    // The screen is locked (see platform::ScreenLock): the strip goes in and stays in. Asks
    // the system while the overlay is hidden, looks at its reports while it shows.
    bool lockedOut();

    // Runs endOverlayRecording a second later, unless the overlay is hidden again meanwhile.
    void checkLowRateLater();

    platform::TimerRef windowCheckTimer_;
    // Hides of the overlay so far.
    std::uint64_t hides_ = 0;
    // The last answer of lockedOut.
    bool screenLocked_ = false;
};

using DisplayRef = std::shared_ptr<Display>;

}  // namespace vantorel
