// The second half of a pointer tick: the revealed size in points, the overlay around it,
// the camera moves, and the pointer correction (the compensation of a changing strip and
// the Dock push-back warp).

#include <algorithm>
#include <cmath>

#include "platform/desktop/pointer.h"
#include "platform/desktop/screen.h"
#include "platform/platform.h"
#include "src/app/content_view.h"
#include "src/app/store_view.h"
#include "src/config/static.h"
#include "src/engine/display.h"
#include "src/engine/displays_manager.h"

namespace vantorel {

// Eases the revealed size half-way toward aboveBy × overscreenSize on each tick: with 0.5 and 200
// it goes 0, 50, 75, 87.5. A locked-out display that would be shown returns here, so that tick
// neither moves the camera nor corrects the pointer.
void Display::updateOverscreenAmount(DisplaysManager& owner, Tick tick) {
    // 14. Amount in points.
    prevMouse = platform::Point{tick.x, tick.y};
    const double old = aboveByPixels;
    aboveByPixels = (old + aboveBy * overscreenSize) * 0.5;
    // The window is restyled once, on the tick where the amount first leaves zero.
    if (old == 0 && aboveByPixels > 0 && owner.contentView && owner.contentView->store())
        owner.contentView->store()->configureWindow();
    if (aboveByPixels <= 1) {
        if (!windowHidden) hideOverlayWindow();
    } else if (windowHidden) {
        if (lockedOut()) return;
        showOverlayWindow();
    }
    if (aboveByPixels != old) {
        // The side is read before the reset below sets sideToClose to -1, so a closing strip still
        // moves the camera for its own side.
        const int s = sideToClose;
        tick.vertical = s < 2;
        tick.parity = s % 2;
        alterMouse = 2;
        // Below one point the amount snaps to zero and the strip state is cleared; an amount of
        // exactly 1 hides the window but keeps that state.
        if (aboveByPixels < 1) {
            aboveBy = 0;
            aboveByPixels = 0;
            sideToClose = -1;
            activateNewApp = false;
        }
        platform::RunLoop::main().async(
            [self = shared_from_this(), s] { platform::spawn(updateSidePreview(self, s)); });
    }

    correctPointer(tick, old);
}

// Early returns leave alterMouse set, so the next tick tries again; only a warp clears it.
void Display::correctPointer(Tick tick, double old) {
    // 15. Pointer correction; t is the smallest move worth a warp (1.1 device pixels).
    const double t = 1.1 / scale;
    if (alterMouse == 0) {
        if (compensateAboveByCursor != platform::Point{0, 0}) {
            compensateAboveByCursor = platform::Point{0, 0};
            accumulatedAboveByDiff = 0;
        }
        return;
    }
    if (alterMouse == 2 && !activateNewApp) {
        const double change = aboveByPixels - old;
        if (aboveByPixels == 0 || aboveByPixels == overscreenSize || change == 0) return;
        // f falls toward 0 as the speed nears maxSpeed, so a fast pointer is compensated less.
        const double f = std::min(1.0, 1 - tick.speed / maxSpeed);
        const double k =
            tick.parity != 0 ? Static::CompensateAboveByCursor * f : -Static::CompensateAboveByCursor * f;
        double& component = tick.vertical ? compensateAboveByCursor.x : compensateAboveByCursor.y;
        component -= change * k;
        const double v = component;
        // While the strip grows, a component pointing the side's own way keeps building; one
        // beyond 1.5 times this tick's change is dropped, and one under t waits for more.
        if (change > 0 && (tick.parity != 0 ? v > 0 : v < 0)) return;
        if (std::abs(v) > std::abs(1.5 * change)) {
            component = 0;
            return;
        }
        if (std::abs(v) < t) return;
        accumulatedDelta = tick.vertical ? platform::Point{v, 0} : platform::Point{0, v};
        component = 0;
    } else {
        compensateAboveByCursor = platform::Point{0, 0};
    }

    // Warp.
    const platform::Point offset = accumulatedDelta;
    accumulatedDelta = platform::Point{0, 0};
    platform::Point target{tick.x + offset.x, tick.y + offset.y};
    if (alterMouse == 1) {
        // Dock push-back.
        const double r = alongLine->aboveBy / activateOnPixelsLimitSlowering;
        if (r > 1) return;
        // With r = 0.5 the falloff is 1 - 0.125 = 0.875; the sum grows by falloff × (1 -
        // activateOnPixelsLimitSlowering) on each tick until it passes t.
        const double falloff = 1 - r * r * r;
        accumulatedAboveByDiff += falloff - activateOnPixelsLimitSlowering * falloff;
        if (std::abs(accumulatedAboveByDiff) <= t) return;
        if (tick.parity == 0) accumulatedAboveByDiff = -accumulatedAboveByDiff;
        const double a = accumulatedAboveByDiff;
        // The push-back target replaces the compensation offset rather than adding to it.
        target = tick.vertical ? platform::Point{tick.x + a, tick.y} : platform::Point{tick.x, tick.y - a};
    }
    accumulatedAboveByDiff = 0;
    if (std::abs(tick.x - target.x) < t && std::abs(tick.y - target.y) < t) return;
    prevMouse = target;
    warpPointer(target);
    alterMouse = 0;
}

void Display::warpPointer(platform::Point target) {
    const auto height = primaryScreenHeight();
    if (!height) return;
    auto& pointer = *platform::current().pointer;
    pointer.hideCursor();
    // The warp takes y flipped against the primary screen height: y 100 on a 1080-high screen goes
    // to 980.
    pointer.warp(platform::Point{target.x, *height - target.y});
    pointer.showCursor();
}

// The display is held by value until the camera moves, and aboveByPixels is read when the task
// runs, not when it was queued.
platform::Task<> Display::updateSidePreview(std::shared_ptr<Display> display, int s) {
    const auto owner = display->manager.lock();
    if (owner && owner->capturePreview) owner->capturePreview->moveCamera(s, display->aboveByPixels);
    co_return;
}

}  // namespace vantorel
