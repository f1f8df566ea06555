/*
 * Builds one Display record per screen and keeps its screen-derived state: make constructs it,
 * then init reads geometry and per-display switches and starts a repeating window-check timer. The
 * smoothing weight is taken from Static::Sensivity once, at construction, so a later change
 * reaches only records made afterwards. The record reaches its manager only through a weak
 * pointer, and each step that needs the manager locks it first and stops when it is gone.
 */
#include "src/engine/display.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "platform/base/output.h"
#include "platform/desktop/pointer.h"
#include "platform/desktop/window_server.h"
#include "platform/platform.h"
#include "src/config/keys.h"
#include "src/config/static.h"
#include "src/config/stored_value.h"
#include "src/config/timer_tolerance.h"
#include "src/engine/displays_manager.h"

namespace vantorel {

namespace {

constexpr const char* kScreenNumberKey = "NSScreenNumber";
constexpr double kWindowCheckInterval = 0.1;
constexpr std::int64_t kWindowCheckDivisor = 5;

std::string lowercased(const std::string& text) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::shared_ptr<Display::AverageColorContext> makeAverageColorContext(const platform::Screen& screen) {
    auto context = std::make_shared<Display::AverageColorContext>();
    context->workingColorSpace = screen.colorSpaceName().value_or(Display::kDeviceRGB);
    return context;
}

}  // namespace

std::uint32_t displayID(const platform::Screen& screen) {
    const auto description = screen.deviceDescription();
    // A Boolean entry is refused rather than converted, and a negative or over-large number fails
    // the range test; both fall back to mainDisplayID, as a missing key does.
    if (const auto it = description.find(kScreenNumberKey); it != description.end()) {
        const auto number =
            it->second.kind() == platform::Value::Kind::Boolean ? std::nullopt : it->second.toInteger();
        if (number && *number >= 0 && *number <= std::numeric_limits<std::uint32_t>::max())
            return static_cast<std::uint32_t>(*number);
    }
    return platform::current().windowServer->mainDisplayID();
}

std::optional<double> primaryScreenHeight() {
    const auto screens = platform::current().screens->screens();
    for (const auto& screen : screens)
        if (screen->frame().origin == platform::Point{0, 0}) return screen->frame().height();
    if (!screens.empty()) return screens.front()->frame().height();
    return std::nullopt;
}

double Display::smoothingWeight(double sensivity) {
    const double weight = sensivity * 0.001;
    // The smoothing keeps weight / (weight + 1) of the old value: it settles only while that
    // factor lies strictly between -1 and 1, that is for weights above -0.5. Any other
    // stored value smooths as the built-in sensitivity does, so that the edge keeps working
    // (without smoothing a pointer stopped on a side never predicts a point past it).
    if (std::isfinite(weight) && weight > -0.5) return weight;
    return Static::DefaultSensivity * 0.001;
}

std::shared_ptr<Display> Display::make(const std::shared_ptr<DisplaysManager>& manager,
                                       platform::ScreenRef screen) {
    std::shared_ptr<Display> display(new Display(manager, std::move(screen)));
    // init has to run after the shared pointer owns the object: weak_from_this, which the timer
    // captures, is still empty inside the constructor.
    display->init();
    return display;
}

// Members initialize in declaration order, so screen is set before contextAvgColor reads it, and
// myAppTitle before lowerTitle and excludedApps copy it.
Display::Display(const std::shared_ptr<DisplaysManager>& owner, platform::ScreenRef s)
    : screen(std::move(s)),
      manager(owner),
      lowerTitle(lowercased(myAppTitle)),
      excludedApps{myAppTitle, "loginwindow", "UserNotificationCenter", "Dock", ""},
      contextAvgColor(makeAverageColorContext(*screen)),
      scarfWeight(smoothingWeight(Static::Sensivity)),
      overscreenAboveLimit(Static::OverscreenAboveLimit),
      overscreenSize(Static::OverscreenSize) {}

void Display::init() {
    loadScreenInfo();
    // The timer holds the record weakly, so a record dropped from the display list goes
    // away with its timer; the destructor stops the timer.
    windowCheckTimer_ = platform::RunLoop::main().scheduleTimer(
        kWindowCheckInterval, true,
        [weak = weak_from_this(), counter = std::int64_t{0}](platform::Timer&) mutable {
            if (auto self = weak.lock()) self->screenshotTimerTick(counter, kWindowCheckDivisor);
        });
    windowCheckTimer_->setTolerance(kBesideThePointerTick);
}

Display::~Display() { stopWindowCheck(); }

void Display::stopWindowCheck() {
    // std::exchange clears the member before invalidate runs, so the destructor's call after an
    // earlier stop finds nothing left to stop.
    if (windowCheckTimer_) std::exchange(windowCheckTimer_, nullptr)->invalidate();
}

void Display::loadScreenInfo() {
    frame = screen->frame();
    sizeFrame = platform::Rect{0, 0, frame.width(), frame.height()};
    const std::uint32_t id = displayID(*screen);
    isMain = id == 1;
    platform::printLine("screen " + std::to_string(id) + " is main " + (isMain ? "true" : "false"));
    // A one-point rectangle at x = 1 converted to backing pixels starts at x equal to the pixels
    // per point: 1 on a standard screen, 2 on a double-density one.
    scale = screen->convertRectToBacking(platform::Rect{1, 0, 1, 1}).minX();

    const std::string name = screen->localizedName();
    // The switches are keyed by localized name, so screens sharing a name share them; missing ones
    // leave the display enabled with the left, right and bottom sides on, while the top stays off.
    disable = readStoredBool(keys::perDisplay(keys::DisableDisplayPrefix, name)).value_or(false);
    activateSide[0] = readStoredBool(keys::perDisplay(keys::DisplayEnableLeftPrefix, name)).value_or(true);
    activateSide[1] = readStoredBool(keys::perDisplay(keys::DisplayEnableRightPrefix, name)).value_or(true);
    activateSide[2] = readStoredBool(keys::perDisplay(keys::DisplayEnableBottomPrefix, name)).value_or(true);
}

void Display::newSet() {
    // The queued block holds the record strongly; it is skipped when the manager or its content
    // view is gone or the display is disabled.
    platform::RunLoop::main().async([self = shared_from_this()] {
        const auto owner = self->manager.lock();
        if (!owner || !owner->contentView || self->disable) return;
        const platform::Point location = platform::current().pointer->location();
        // A non-finite location leaves the smoothed point as it was.
        if (std::isfinite(location.x) && std::isfinite(location.y)) self->mouseScarf = location;
        self->hideOverlayWindow();
        self->refreshOverlayWindow();
        self->updateSceneBackground();
    });
}

// Sides: 0 left, 1 right, 2 bottom (minY), 3 top (maxY); any other value gives 0. Example: a frame
// from x 0 to 1440 at scale 2 and x = 1400 give (1440 - 1400) / 2 = 20 for the right side.
double Display::distanceToSide(int s, platform::Point point) const {
    double difference = 0;
    switch (s) {
        case 0:
            difference = point.x - frame.minX();
            break;
        case 1:
            difference = frame.maxX() - point.x;
            break;
        case 2:
            difference = point.y - frame.minY();
            break;
        case 3:
            difference = frame.maxY() - point.y;
            break;
        default:
            return 0;
    }
    return difference / scale;
}

void Display::delayedHide() {
    if (!timerHideWindowStarted) return;
    hideOverlayWindow();
    timerHideWindowStarted = false;
}

}  // namespace vantorel
