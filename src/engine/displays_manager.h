#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/base/geometry.h"
#include "platform/desktop/running_application.h"
#include "platform/desktop/screen.h"
#include "platform/desktop/workspace.h"
#include "platform/imaging/image.h"
#include "platform/runloop/run_loop.h"
#include "platform/runloop/task.h"
#include "src/app/content_view.h"
#include "src/scene/capture_preview.h"

namespace platform {
class Window;
}

namespace vantorel {

class Display;

// The single tracker of screens and of the pointer: one Display per connected screen, the
// 5 s rescan, the 45 Hz pointer poll, the desktop-picture refreshes, the capture preview,
// the active Space and the application that gets the focus back when the overlay hides.
// Every field is read and written directly, on the main thread.
class DisplaysManager : public std::enable_shared_from_this<DisplaysManager> {
public:
    // Makes the manager: the records of every connected screen, its timers, the queued
    // preview attachment and the Space-change observer.
    static std::shared_ptr<DisplaysManager> make();
    DisplaysManager(const DisplaysManager&) = delete;
    DisplaysManager& operator=(const DisplaysManager&) = delete;
    ~DisplaysManager();

    // --- fields, in declaration order ---
    platform::TimerRef timerMouse;
    platform::Point curMouseLoc;
    std::shared_ptr<Display> curDisplay;
    platform::ImageRef curDekstop;
    double mainBarHeight = 24.0;
    double mainScale = 2.0;
    std::optional<ContentView> contentView;
    std::shared_ptr<platform::Window> window;
    std::vector<std::shared_ptr<Display>> displays;
    std::optional<CapturePreview> capturePreview;
    std::vector<platform::ScreenRef> screens;

    // --- operations ---
    // Handler of the active-Space change.
    void spaceChange();
    // The display rescan.
    void initCurrentDisplays();
    // (Re)starts capture of the current display at 5 frames per second, from a task.
    void startRecordingOnCurrentDisplay();
    // The pointer poll; a cursor of exactly (0, 0) makes it read the pointer location.
    void updateMousePosition(platform::Point cursor);
    // Records the application that gets the focus back when the overlay hides; without
    // one given, the front application.
    void updateFrontApp(platform::RunningApplicationRef app = nullptr);
    // Another display (by screen) whose application records hold window `number`, the
    // first in list order; none for -1.
    std::shared_ptr<Display> getOtherDisplayWithWindow(const Display& display, std::int64_t number) const;

    // Block of the 1/45 s poll timer: queues the poll.
    void mouseTimerFired();
    // The poll, when the root-view copy and its recorder exist.
    void pollMouse();
    // One edge tick of the current display with the pointer location it holds now.
    void tickCurrentDisplay();
    // Reconfigures the overlay window through the status-bar controller.
    void reconfigureWindow();

    // The display the pointer search finds for `point`: the last display pushed past its
    // edge (every display's mouseIn is set to whether it is), else the last display whose
    // screen frame contains the point (no flag written); none when neither exists.
    std::shared_ptr<Display> pushedOrContainingDisplay(platform::Point point);

    // Tasks bound to the main thread; each holds the manager only while it runs.
    static platform::Task<> stopCurrentRecording(std::weak_ptr<DisplaysManager> manager);
    static platform::Task<> recordCurrentDisplay(std::weak_ptr<DisplaysManager> manager);
    static platform::Task<> attachCapturePreview(std::weak_ptr<DisplaysManager> manager);
    static platform::Task<> firstRefresh(std::weak_ptr<DisplaysManager> manager);
    static platform::Task<> wallpaperTimerFired(std::weak_ptr<DisplaysManager> manager);

private:
    DisplaysManager() = default;
    void init();
    // Queues `method` on the main queue for as long as the manager lives.
    void queue(void (DisplaysManager::*method)());

    platform::TimerRef rescanTimer_;
    platform::TimerRef firstRefreshTimer_;
    platform::TimerRef wallpaperTimer_;
    platform::ObserverTokenRef spaceObserver_;
};

}  // namespace vantorel
