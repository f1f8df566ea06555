// The first half of a pointer tick: guards, pointer speed and smoothing, the choice of the
// active side, and the push test that sets the overscreen amount aboveBy.

#include <cmath>

#include "platform/desktop/screen.h"
#include "platform/desktop/screen_lock.h"
#include "platform/platform.h"
#include "src/app/content_view.h"
#include "src/config/static.h"
#include "src/engine/display.h"
#include "src/engine/displays_manager.h"

namespace vantorel {

namespace {
constexpr double kDelayedHideAfter = 0.75;

bool isFinite(platform::Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }
}  // namespace

int Display::dockSideOf(platform::Rect frame, platform::Rect visible) {
    if (visible.minY() != frame.minY()) return 2;
    if (visible.minX() != frame.minX()) return 0;
    if (visible.maxX() < frame.maxX()) return 1;
    return -1;
}

int Display::dockSide() {
    const auto main = platform::current().screens->mainScreen();
    if (!main) return -1;
    return dockSideOf(main->frame(), main->visibleFrame());
}

bool Display::besidePanel(int s, platform::Point point) const {
    const platform::Rect whole = screen->frame();
    const platform::Rect visible = screen->visibleFrame();
    if (visible.isEmpty()) return false;
    if (s == 0 || s == 1)
        return (visible.maxY() < whole.maxY() && point.y >= visible.maxY()) ||
               (visible.minY() > whole.minY() && point.y < visible.minY());
    if (s == 2)
        return (visible.minX() > whole.minX() && point.x < visible.minX()) ||
               (visible.maxX() < whole.maxX() && point.x >= visible.maxX());
    return false;
}

void Display::updateOverscreen(platform::Point location) {
    // A position that is not a number, a screen without area or a screen without a usable
    // backing scale gives no tick at all: nothing here could be measured against it.
    if (!isFinite(location) || frame.isEmpty() || !std::isfinite(scale) || !(scale > 0)) return;

    // 1. Guards.
    if (Static::ScreenRecordingUnauthorized) return;
    const auto owner = manager.lock();
    ready = owner && owner->curDekstop != nullptr;
    if (!ready) return;
    if (!mouseIn || isFullscreen) {
        if (!windowHidden) {
            aboveBy = 0;
            hideOverlayWindow();
        }
        return;
    }
    // A locked screen, like a window that fills the display, keeps the strip in.
    if ((screenLocked_ || !windowHidden) && lockedOut()) return;

    // 2. Settings of the tick.
    scarfWeight = smoothingWeight(Static::Sensivity);
    batteryDivider = 2.0;

    // 3. Scene update, at this tick's location: the pointer is read once per tick.
    if (!windowHidden && owner->capturePreview) owner->capturePreview->captureView->update(location);

    // 4. Speed.
    const double x = location.x;
    const double y = location.y;
    const double dx = x - prevMouse.x;
    const double dy = y - prevMouse.y;
    if (std::abs((dx + dy) * 0.5) > maxAccumulate) maxAccumulate = std::abs((dx + dy) * 0.5);
    const double speed = std::sqrt(dx * dx + dy * dy);
    avgSpeed = (speed + avgSpeed * accumulateWeight) / (accumulateWeight + 1);
    if (avgSpeed > maxSpeed) {
        maxSpeed = (maxSpeed + avgSpeed) * 0.5;
    } else if (avgSpeed > 1.0) {
        const double w = scarfWeight * 0.01;
        maxSpeed = (maxSpeed + avgSpeed * w) / (w + 1);
    }

    // 5. Front application, every tenth tick.
    if (checkForUpdateFrontmostApp % 10 == 0) owner->updateFrontApp();
    ++checkForUpdateFrontmostApp;

    // 6. Compensated and predicted point.
    const double k = (side == 1 || side == 3 || side == -1) ? aboveByPixels : -aboveByPixels;
    const platform::Point c =
        (side == 2 || side == 3) ? platform::Point{x, y + k} : platform::Point{x + k, y};
    if (mouseScarf == platform::Point{0, 0}) mouseScarf = platform::Point{x, y};
    mouseScarf = platform::Point{(c.x + mouseScarf.x * scarfWeight) / (scarfWeight + 1),
                                 (c.y + mouseScarf.y * scarfWeight) / (scarfWeight + 1)};
    const platform::Point p{c.x + (c.x - mouseScarf.x), c.y + (c.y - mouseScarf.y)};

    // 7. Candidate side.
    const platform::Point q = side == -1 ? platform::Point{x, y} : p;
    int candidate = -1;
    for (int s = 0; s < 4; ++s) {
        if (distanceToSide(s, q) < activateOnPixelsLimit) {
            candidate = s;
            break;
        }
    }
    if (candidate != -1 && !activateSide[static_cast<std::size_t>(candidate)]) candidate = -1;

    // 8. Resets.
    if (aboveByPixels > 0 && aboveByPixels < 1) {
        aboveBy = 0;
        aboveByPixels = 0;
        sideToClose = -1;
        activateNewApp = false;
    }
    if (sideToClose != -1 && candidate == -1) {
        side = -1;
        aboveBy = 0;
    }

    // 9. Side change: never straight from one side to another.
    if (candidate != side && (side == -1 || candidate == -1)) {
        side = candidate;
        if (candidate != -1) {
            alongLine = std::make_shared<AlongLine>();
            alongLine->aboveBy = activateOnPixelsLimit;
            if (sideToClose != -1) {
                const int closing = sideToClose;
                sideToClose = -1;
                platform::RunLoop::main().async([self = shared_from_this(), closing] {
                    platform::spawn(closeSidePreview(self, closing));
                });
            }
        }
    }

    // 13. Leaving.
    if (side == -1) {
        if (!windowHidden) {
            if (aboveByPixels == 0) {
                hideOverlayWindow();
            } else if (!timerHideWindowStarted) {
                timerHideWindowStarted = true;
                platform::RunLoop::main().scheduleTimer(
                    kDelayedHideAfter, false,
                    [self = shared_from_this()](platform::Timer&) { self->delayedHide(); });
            }
        }
        aboveBy = 0;
        updateOverscreenAmount(*owner, Tick{x, y, speed, true, -1});
        return;
    }

    // 10. Active side.
    const bool vertical = side < 2;
    const int parity = side % 2;
    const double oldAboveBy = aboveBy;
    if (owner->contentView) owner->contentView->setRefresh(true);
    const bool dockNeeded = Static::DisableOnDockSide || Static::EnableDockMouseSlowering;
    const int dock = dockNeeded ? dockSide() : -1;
    if (Static::DisableOnDockSide && dock == side) return;
    const double dc = distanceToSide(side, c);
    double dp = distanceToSide(side, p);
    if (aboveBy > 0.8) {
        dp = dc;
        if (std::trunc(dc) == 0) dp = -1.0;
    }
    const double perp = side < 2 ? dx : dy;
    const double signedPerp = parity == 1 ? -perp : perp;
    alongLine->aboveBy = dc;

    // 11. Push test.
    const auto under = owner->pushedOrContainingDisplay(p);
    const bool free = !under || sameScreen(under->screen, screen);
    const bool accelerated = speed > maxSpeed / Static::DivideMaxSpeedBy &&
                             (!Static::EnableRequiredAcceleration || avgSpeed / maxAccumulate + 1 > 0);
    // A hand on its way to a panel's corner (a tray at the top right) crosses the end of the
    // side that the panel covers: no push starts there, neither from the pointer nor from
    // the point it is predicted at.
    const bool clear = !besidePanel(side, location) && !besidePanel(side, p);
    const bool pushOn =
        !activateNewApp && (sideToClose != -1 || (dp < moveOnPixels && free && accelerated && clear));
    if (pushOn) {
        sideToClose = side;
        aboveBy = -(dp * scale - moveOnPixels) / (moveOnPixels + overscreenAboveLimit);
        if (aboveBy > 1) aboveBy = 1;
        if (aboveBy < 0) {
            aboveBy = 0;
        } else if (oldAboveBy == 0 && aboveBy > 0) {
            checkForScreenshot(true);
        }
    } else if (dc > 0 && aboveBy == 0 && Static::EnableDockMouseSlowering && dock == side) {
        // Dock slow-down detection.
        const double travel = std::abs(dx) + std::abs(dy);
        const double ratio = travel > 0 ? std::abs(perp) / travel : 0;
        if (ratio > 0.9) {
            const double before = alongLine->aboveBy;
            alongLine->alterBy = speed / maxSpeed;
            alongLine->aboveBy = alongLine->aboveBy - signedPerp * alongLine->alterBy;
            if (before - alongLine->aboveBy < 0) alterMouse = 1;
        } else {
            accumulatedAboveByDiff = 0;
        }
    }

    // 12.
    timerHideWindowStarted = false;
    updateOverscreenAmount(*owner, Tick{x, y, speed, vertical, parity});
}

bool Display::lockedOut() {
    // Nothing of the strip shows over a locked screen, as nothing does over a window that
    // fills the display. Asking the system may cost a round trip and take the input for an
    // instant, so a hidden overlay asks right before it would show (and, once locked, on each
    // tick until the screen is unlocked); a shown one goes by what the system reported.
    auto* const lock = platform::current().screenLock;
    if (!lock) return false;
    screenLocked_ = windowHidden ? lock->isLocked() : lock->lockReported();
    if (!screenLocked_) return false;
    // The strip goes in at once, and a push starts afresh once the screen is unlocked.
    aboveBy = 0;
    aboveByPixels = 0;
    sideToClose = -1;
    hideOverlayWindow();
    return true;
}

platform::Task<> Display::closeSidePreview(std::shared_ptr<Display> display, int s) {
    const auto owner = display->manager.lock();
    if (owner && owner->capturePreview) owner->capturePreview->moveCamera(s, 0);
    co_return;
}

}  // namespace vantorel
