/*
 * Each timer tick reads the pointer, decides which display it belongs to, and either advances that
 * display's strip or switches to a new display. mouseTimerFired hands pollMouse to queue, and
 * pollMouse acts only while a screen recorder exists. A display with a strip out outranks the one
 * under the pointer, and a single screen keeps the current display without any search. Switching
 * stops the old capture, moves and hides the overlay window, and starts low-rate capture on the
 * new display after reloading the recorder's list of displays.
 */
#include <cmath>
#include <string>

#include "platform/base/output.h"
#include "platform/base/value.h"
#include "platform/desktop/pointer.h"
#include "platform/platform.h"
#include "src/app/store_view.h"
#include "src/capture/screen_recorder.h"
#include "src/config/static.h"
#include "src/engine/display.h"
#include "src/engine/displays_manager.h"
#include "src/engine/overlay_window.h"
#include "src/engine/trace_text.h"

namespace vantorel {

namespace {

std::shared_ptr<ScreenRecorder> recorderOf(const std::optional<ContentView>& contentView) {
    if (!contentView || !contentView->store()) return nullptr;
    return contentView->store()->screenRecorder;
}

}  // namespace

void DisplaysManager::mouseTimerFired() { queue(&DisplaysManager::pollMouse); }

void DisplaysManager::pollMouse() {
    if (recorderOf(contentView)) updateMousePosition(platform::Point{0, 0});
}

// Sets mouseIn on every display as a side effect. The last display with a strip out wins;
// otherwise the last one whose frame holds the point; the result is null when neither exists.
std::shared_ptr<Display> DisplaysManager::pushedOrContainingDisplay(platform::Point point) {
    std::shared_ptr<Display> answer;
    for (const auto& display : displays) {
        display->mouseIn = display->aboveByPixels > 0;
        if (display->mouseIn) answer = display;
    }
    if (answer) return answer;
    for (const auto& display : displays)
        if (display->screen->frame().contains(point)) answer = display;
    return answer;
}

void DisplaysManager::updateMousePosition(platform::Point cursor) {
    // A zero cursor means read the live pointer, so an explicit (0, 0) is also replaced.
    const platform::Point location =
        cursor == platform::Point{0, 0} ? platform::current().pointer->location() : cursor;
    // A location that is not a number is no position at all: the poll leaves everything as it was.
    if (!std::isfinite(location.x) || !std::isfinite(location.y)) return;
    curMouseLoc = location;
    const platform::Point p = curMouseLoc;

    std::shared_ptr<Display> candidate;
    if (curDisplay && screens.size() < 2) {
        candidate = curDisplay;
        candidate->mouseIn = true;
    } else {
        for (const auto& display : displays) {
            display->mouseIn = display->aboveByPixels > 0;
            if (display->mouseIn) candidate = display;
        }
        if (!candidate) {
            for (const auto& display : displays) {
                display->mouseIn = false;
                if (display->screen->frame().contains(p)) candidate = display;
            }
            // With no display under the pointer the tick ends before Static::mouseInDisplay is
            // touched.
            if (!candidate) return;
        }
        candidate->mouseIn = true;
    }

    if (curDisplay && sameScreen(candidate->screen, curDisplay->screen)) {
        if (!curDisplay->disable) queue(&DisplaysManager::tickCurrentDisplay);
    } else {
        platform::printLine("display id " + std::to_string(displayID(*candidate->screen)) + " (" +
                            traceNumber(curMouseLoc.x) + ", " + traceNumber(curMouseLoc.y) + ")");
        if (curDisplay)
            platform::RunLoop::main().async(
                [weak = weak_from_this()] { platform::spawn(stopCurrentRecording(weak)); });
        // A disabled candidate is still recorded in Static::mouseInDisplay but never becomes
        // curDisplay.
        if (!candidate->disable) {
            candidate->newSet();
            curDisplay = candidate;
            if (window) placeOverlayWindow(*window, candidate->screen->frame().origin);
            queue(&DisplaysManager::reconfigureWindow);
            // The new display starts with its overlay closed; the hide does nothing when the
            // window is already hidden.
            curDisplay->hideOverlayWindow();
            startRecordingOnCurrentDisplay();
        }
    }
    Static::mouseInDisplay = candidate;
}

void DisplaysManager::tickCurrentDisplay() {
    // The local copy keeps the display alive through its update, even if curDisplay changes
    // meanwhile.
    if (const auto display = curDisplay) display->updateOverscreen(curMouseLoc);
}

void DisplaysManager::reconfigureWindow() {
    if (contentView && contentView->store()) contentView->store()->configureWindow();
}

platform::Task<> DisplaysManager::stopCurrentRecording(std::weak_ptr<DisplaysManager> weak) {
    std::shared_ptr<ScreenRecorder> recorder;
    if (const auto self = weak.lock()) recorder = recorderOf(self->contentView);
    if (recorder) co_await recorder->stopRecording();
}

void DisplaysManager::startRecordingOnCurrentDisplay() {
    platform::RunLoop::main().async(
        [weak = weak_from_this()] { platform::spawn(recordCurrentDisplay(weak)); });
}

// The manager is locked again after the reload because curDisplay may have changed during the
// await; the capture display is matched by display ID, and no match means no recording.
platform::Task<> DisplaysManager::recordCurrentDisplay(std::weak_ptr<DisplaysManager> weak) {
    std::shared_ptr<ScreenRecorder> recorder;
    if (const auto self = weak.lock()) recorder = recorderOf(self->contentView);
    if (!recorder) co_return;
    co_await recorder->reloadShareableContent();

    std::optional<CaptureDisplay> picked;
    std::shared_ptr<Display> current;
    if (const auto self = weak.lock()) current = self->curDisplay;
    if (current) {
        const std::uint32_t id = displayID(*current->screen);
        for (const auto& available : recorder->availableDisplays)
            if (available.displayID == id) picked = available;
    }
    if (!picked) co_return;
    platform::printLine("starting recording on display Optional(" + std::to_string(picked->displayID) + ")");
    current->scDisplay = picked;
    recorder->capturePreview().updateDisplay(current);
    // The hold on the display is dropped before the long await; true asks for the low rate.
    current.reset();
    co_await recorder->startRecording(true, picked);
}

}  // namespace vantorel
