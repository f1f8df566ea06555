// Presses and releases of the left button over the scene: a quick press and release on a
// card without a drag brings the card's application to the front.

#include <utility>

#include "platform/base/output.h"
#include "platform/desktop/pointer.h"
#include "platform/platform.h"
#include "platform/runloop/run_loop.h"
#include "src/config/static.h"
#include "src/engine/trace_text.h"
#include "src/scene/app_node.h"
#include "src/scene/capture_preview.h"
#include "src/scene/window_plane.h"
#include "src/windowmodel/app_windows.h"

namespace vantorel {

namespace {

// Gives the origin point when the platform has no pointer service.
platform::Point pointerLocation() {
    const auto* pointer = platform::current().pointer;
    return pointer ? pointer->location() : platform::Point{};
}

// Gives a default time point when no main run loop is installed.
platform::TimePoint now() {
    const auto* loop = platform::RunLoop::mainIfInstalled();
    return loop ? loop->now() : platform::TimePoint{};
}

}  // namespace

// Every group with a card under the pointer records that card as its `lastClickedWindow`. The loop
// does not stop at the first hit, so a later hit group wins `clickedOnApp`. A group is taken only
// while `clickStartedHere` is (0, 0), the value `mouseUp` leaves when no press is pending. The
// start point is stored in global points, because `update` measures the drag from it against raw
// pointer readings.
void CapturePreview::CaptureView::mouseDown() {
    if (!curDisplay || !listApp) return;
    const platform::Point point = scenePoint(pointerLocation());
    for (const auto& [key, group] : *listApp) {
        const auto card = cardUnder(*group, point);
        if (!card) continue;
        group->lastClickedWindow = card;
        platform::printLine("clicked on app! " + traceNumber(platform::secondsSince1970(now())));
        if (clickStartedHere == platform::Point{0, 0}) clickedOnApp = group;
    }
    draggedClickedApp = false;
    clickStartedHere = pointerLocation();
    clickStartTime = now();
}

// Clearing `clickedOnApp` and the start point lets the next press pick a group again. The app is
// activated only without a drag (more than 5 points of travel in `update`), with a press shorter
// than `ClickMaximumDifference`, and with a group. Written as `!(elapsed < …)`, the test also
// rejects a NaN duration. The card is whichever one `update` last saw under the pointer in that
// group.
void CapturePreview::CaptureView::mouseUp() {
    const double elapsed = platform::toSeconds(now() - clickStartTime);
    const auto group = std::exchange(clickedOnApp, nullptr);
    clickStartedHere = platform::Point{0, 0};
    if (draggedClickedApp || !(elapsed < Static::ClickMaximumDifference) || !group) return;
    const auto card = group->lastClickedWindow;
    if (!card) return;
    group->app->activate(card->win, false);
}

}  // namespace vantorel
