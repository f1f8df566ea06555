/*
 * Drives a simulated desktop through a parsed scenario and passes on what the program under test
 * prints. run() builds the simulated platform and executes the untimed leading steps before
 * starting the host. For each timed step it then advances simulated time to the step's due moment,
 * executes it and drains the run loop, stopping as soon as the process terminates. execute()
 * dispatches each statement. Delayed follow-ups such as button releases and pointer motion steps
 * are queued on events_, which restart() reschedules. Output lines pass through emit(), which
 * drops them after termination and can prefix the elapsed time.
 */
#include "tools/vantorel-sim/scenario_runner.h"

#include <cinttypes>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <ostream>

#include "platform/base/output.h"
#include "platform/desktop/application.h"
#include "platform/desktop/status_bar.h"
#include "platform/imaging/png_codec.h"
#include "platform/platform.h"
#include "platform/sim/sim_panel_user.h"
#include "tools/vantorel-sim/dumps.h"
#include "tools/vantorel-sim/scenario_words.h"

namespace vantorel::sim {

using platform::Duration;
using platform::Point;
using platform::TimePoint;

namespace {
// Each motion step is one millisecond of simulated time, so a move of 0.5 seconds becomes 500
// steps.
constexpr Duration kMotionStep = std::chrono::milliseconds(1);
// A click holds the button down this long before events_ releases it.
constexpr Duration kClickHold = std::chrono::milliseconds(100);

// Lets std::visit in execute() take one lambda per statement type.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

void printAll(const std::vector<std::string>& lines) {
    for (const auto& l : lines) platform::printLine(l);
}
}  // namespace

// A mouse motion: `total` spread over `steps` steps of 1 ms. The pointer follows
// base + total * k / steps while nothing else moves it; when something did (a warp, another
// motion) or a step was stopped at an edge, the rest of the motion continues from where the
// pointer is.
struct ScenarioRunner::Motion {
    // The whole displacement of the motion, either given as relative or computed from the pointer
    // position when the motion starts.
    Point total;
    // At least 1, so offset() never divides by zero.
    std::int64_t steps = 1;
    // Steps taken so far; motionStep increments it before use, so the first step uses k = 1.
    std::int64_t done = 0;
    TimePoint start{};
    // Origin the offsets are added to; it is recomputed whenever the pointer was moved by
    // something else or a step was stopped.
    Point base;
    // Where the pointer ended after the last step, compared with the live location to detect
    // outside moves.
    Point lastSet;
    bool lastStopped = false;

    // Offset after k steps: with total (100, 0) and 4 steps, k = 1 gives (25, 0). For k >= steps
    // it returns total exactly, so the last step lands with no rounding error.
    Point offset(std::int64_t k) const {
        if (k >= steps) return total;
        const double f = static_cast<double>(k) / static_cast<double>(steps);
        return Point{total.x * f, total.y * f};
    }
};

ScenarioRunner::ScenarioRunner(const Scenario& scenario, RunOptions options,
                               std::function<void(std::string_view)> out, std::ostream& err)
    : scenario_(scenario), options_(std::move(options)), out_(std::move(out)), err_(err) {}

// Clears the callbacks that capture this, so the desktop cannot call into a runner that no longer
// exists.
ScenarioRunner::~ScenarioRunner() {
    desktop_.setLineListener(nullptr);
    desktop_.setTerminateHandler(nullptr);
}

// With times on, 1234 ms of elapsed simulated time gives the prefix "[1.234] ".
void ScenarioRunner::emit(std::string_view line) {
    if (terminated_) return;  // the process has ended: nothing more of it reaches the output
    if (!options_.times) {
        out_(line);
        return;
    }
    const std::int64_t ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(platform_->elapsed()).count();
    char prefix[48];
    std::snprintf(prefix, sizeof prefix, "[%" PRId64 ".%03" PRId64 "] ", ms / 1000, ms % 1000);
    out_(std::string(prefix) + std::string(line));
}

// Returns kExitRan, or kExitProgramFailed when an exception escapes a step; the teardown below
// runs in both cases.
int ScenarioRunner::run() {
    platform_ = std::make_unique<platform::sim::SimPlatform>(desktop_, options_.resourcesDir);
    desktop_.setLineListener([this](std::string_view line) { emit(line); });
    desktop_.setTerminateHandler([this] { terminated_ = true; });
    platform::setEchoToStdout(false);
    int status = kExitRan;
    try {
        std::size_t i = 0;
        // Leading steps without a time set up the desktop before the host starts; the loop stops
        // at the first timed step, and i carries on from there.
        for (; i < scenario_.steps.size() && !scenario_.steps[i].at; ++i) execute(scenario_.steps[i]);
        host_.start();
        platform_->loop().runUntilIdle();
        for (; i < scenario_.steps.size() && !terminated_; ++i) {
            const Step& step = scenario_.steps[i];
            // advanceTo may run timers that terminate the process, so this is checked again before
            // executing the step.
            advanceTo(*step.at);
            if (terminated_) break;
            execute(step);
            if (!terminated_) platform_->loop().runUntilIdle();
        }
        // After the last step, time still runs on to the scenario's end.
        if (!terminated_) advanceTo(scenario_.end);
    } catch (const std::exception& e) {
        err_ << scenario_.fileName << ": the program stopped with an error: " << e.what() << '\n';
        status = kExitProgramFailed;
    }
    host_.quit();
    platform::setEchoToStdout(true);
    desktop_.setLineListener(nullptr);
    platform_.reset();
    return status;
}

// sinceStart is measured from the clock's start, not from now.
void ScenarioRunner::advanceTo(Duration sinceStart) {
    platform::RunLoop& loop = platform_->loop();
    const TimePoint target = platform_->clock().start() + sinceStart;
    // Due time by due time, so that a program that terminates itself stops right there.
    while (!terminated_) {
        const auto next = loop.nextTimerDue();
        if (!next || *next > target) break;
        // Running to one due time at a time lets termination be noticed between timers.
        loop.runUntil(*next);
    }
    // Brings the clock to the target even when no timer is due there.
    if (!terminated_) loop.runUntil(target);
}

// Presses the last status item. With no items, the action is still recorded but nothing is
// pressed.
void ScenarioRunner::clickStatusItem() {
    desktop_.recordUserAction("statusbar");
    const auto items = platform_->statusBar().items();
    if (items.empty()) return;
    // A weak reference, so the release is skipped if the item is gone before kClickHold has
    // passed.
    const std::weak_ptr<platform::StatusItem> item = items.back();
    items.back()->button()->leftMouseDown();
    events_.at(now() + kClickHold, [item] {
        if (const auto i = item.lock()) i->button()->leftMouseUp();
    });
}

// Closes the first panel in orderedWindows() order; with no panel nothing happens.
void ScenarioRunner::closeFrontPanel() {
    for (const auto& w : platform_->windows().orderedWindows())
        if (w->isPanel()) {
            w->close();
            return;
        }
}

// Builds the action text once, both for the desktop's record and for the error message, e.g. a
// slide step gives "panel slide", the quoted label and the formatted number.
void ScenarioRunner::workPanel(const Step& step, const stmt::Panel& s) {
    using A = stmt::Panel::Action;
    // Indexed by the enum value of Action, so this order must match the enum's.
    static const char* const names[] = {"toggle", "slide", "step", "press", "type", "close"};
    std::string action = std::string("panel ") + names[static_cast<int>(s.action)];
    if (s.action != A::Close) action += " " + sim::quoted(s.label);
    if (s.action == A::Slide) action += " " + platform::formatNumber(s.number);
    // Only the sign counts: any positive number steps by +1, and zero or a negative number by -1.
    if (s.action == A::Step) action += s.number > 0 ? " +1" : " -1";
    if (s.action == A::Type) action += " " + sim::quoted(s.text);
    desktop_.recordUserAction(action);
    platform::sim::SimPanelUser user(platform_->windows());
    std::string error;
    switch (s.action) {
        case A::Toggle:
            error = user.toggle(s.label);
            break;
        case A::Slide:
            error = user.slide(s.label, s.number);
            break;
        case A::Step:
            error = user.step(s.label, s.number > 0 ? 1 : -1);
            break;
        case A::Press:
            error = user.press(s.label);
            break;
        case A::Type:
            error = user.type(s.label, s.text);
            break;
        case A::Close:
            // Close leaves error empty, so nothing is reported even when no panel was open.
            closeFrontPanel();
            break;
    }
    // The user found nothing to work: the scenario goes on, and says so.
    if (!error.empty())
        err_ << scenario_.fileName << ":" << step.line << ": " << action << ": " << error << '\n';
}

void ScenarioRunner::execute(const Step& step) {
    using namespace platform::sim;
    SimDesktop& d = desktop_;
    std::visit(
        Overloaded{
            [&](const stmt::Screen& s) { d.connectScreen(s.setup); },
            [&](const stmt::Unplug& s) { d.disconnectScreen(s.id); },
            [&](const stmt::MainScreen& s) {
                if (s.id) {
                    d.setMainScreen(*s.id);
                } else {
                    d.setNoMainScreen();
                }
            },
            [&](const stmt::MenuBar& s) { d.setMenuBarHeight(s.height); },
            [&](const stmt::System& s) { d.setSystemVersion(s.version); },
            [&](const stmt::Permission& s) { d.setScreenRecordingPermitted(s.granted); },
            [&](const stmt::Spaces& s) { d.setSpaces(s.count, s.current); },
            [&](const stmt::Space& s) { d.switchSpace(s.space); },
            [&](const stmt::Desktop& s) { d.setDesktopPicture(s.screen, s.picture); },
            [&](const stmt::Defaults& s) { platform_->userDefaults().set(s.key, s.value); },
            [&](const stmt::LoginItem& s) { d.setLoginItemFailure(s.failure); },
            [&](const stmt::Restart&) { restart(); },
            [&](const stmt::App& s) { d.launchApp(s.setup); },
            [&](const stmt::Terminate& s) { d.terminateApp(s.pid); },
            [&](const stmt::Front& s) {
                // Brings all of the app's windows forward, regardless of other apps.
                d.activateApp(s.pid, platform::ActivateAllWindows | platform::ActivateIgnoringOtherApps);
            },
            [&](const stmt::Window& s) { d.openWindow(s.setup); },
            [&](const stmt::Close& s) { d.closeWindow(s.id); },
            [&](const stmt::Raise& s) { d.raiseWindow(s.id); },
            [&](const stmt::Bounds& s) { d.setWindowBounds(s.id, s.bounds); },
            [&](const stmt::PointerAt& s) { d.placePointer(s.point); },
            [&](const stmt::Move& s) { startMotion(s); },
            [&](const stmt::Button& s) {
                switch (s.kind) {
                    case stmt::Button::Kind::Down:
                        d.pressButton();
                        break;
                    case stmt::Button::Kind::Up:
                        d.releaseButton();
                        break;
                    case stmt::Button::Kind::Click:
                        d.pressButton();
                        // The release is queued on events_ so that it happens kClickHold of
                        // simulated time later.
                        events_.at(now() + kClickHold, [this] { desktop_.releaseButton(); });
                        break;
                }
            },
            [&](const stmt::StatusBar&) { clickStatusItem(); },
            [&](const stmt::Panel& s) { workPanel(step, s); },
            [&](const stmt::DumpStatic& s) { platform::printLine(dumpStatic(s.fields)); },
            [&](const stmt::DumpDefaults&) { printAll(dumpDefaults(d.defaultsStorage()->load())); },
            [&](const stmt::DumpWindows&) { printAll(dumpWindows(d.onScreenWindowList())); },
            [&](const stmt::DumpFront&) { platform::printLine(dumpFront(d)); },
            [&](const stmt::DumpWarps&) { platform::printLine(dumpWarps(d)); },
            [&](const stmt::DumpPointer&) { platform::printLine(dumpPointer(d)); },
            [&](const stmt::DumpScreens&) { printAll(dumpScreens(d)); },
            [&](const stmt::DumpRunning&) { printAll(dumpRunning(d)); },
            [&](const stmt::DumpDesktop&) { printAll(dumpDesktopPictures(d)); },
            [&](const stmt::DumpSystem&) { platform::printLine(dumpSystem(d)); },
            [&](const stmt::DumpDisplay& s) { platform::printLine(dumpDisplay(host_.displays(), s)); },
            [&](const stmt::DumpApps& s) { printAll(dumpApps(host_.displays(), s.id)); },
            [&](const stmt::DumpCamera&) { platform::printLine(dumpCamera(host_.displays())); },
            [&](const stmt::DumpStatusBar&) {
                printAll(dumpStatusBar(platform_->statusBar(),
                                       platform::current().application->activationPolicy()));
            },
            [&](const stmt::DumpStrip&) {
                for (const auto& line : dumpStrip(host_.displays())) platform::printLine(line);
            },
            [&](const stmt::Snapshot& s) { snapshot(step, s.name); },
        },
        step.statement);
}

// The host is stopped before the process restarts and started again after events_ has rescheduled
// its pending events.
void ScenarioRunner::restart() {
    host_.quit();
    platform_->restartProcess();
    events_.rescheduleAll();
    host_.start();
}

void ScenarioRunner::startMotion(const stmt::Move& move) {
    auto m = std::make_shared<Motion>();
    const Point from = desktop_.pointerLocation();
    m->total = move.relative ? move.point : Point{move.point.x - from.x, move.point.y - from.y};
    m->steps = std::max<std::int64_t>(1, std::llround(move.seconds / platform::toSeconds(kMotionStep)));
    m->start = now();
    m->base = from;
    m->lastSet = from;
    // With no duration, the single step runs now instead of 1 ms later.
    if (move.seconds == 0) {
        motionStep(m);  // all of it at once
        return;
    }
    events_.at(m->start + kMotionStep, [this, m] { motionStep(m); });
}

void ScenarioRunner::motionStep(const std::shared_ptr<Motion>& m) {
    const std::int64_t k = ++m->done;
    const Point here = desktop_.pointerLocation();
    // The pointer was moved from outside or last stopped at an edge: base is moved so that base +
    // offset(k - 1) equals the current position, and the rest continues from here.
    if (m->lastStopped || !(here == m->lastSet)) {
        const Point before = m->offset(k - 1);
        m->base = Point{here.x - before.x, here.y - before.y};
    }
    const Point off = m->offset(k);
    const Point aim{m->base.x + off.x, m->base.y + off.y};
    desktop_.stepPointerTo(aim);
    // Reads the location back because stepPointerTo may stop short of the aim; lastStopped records
    // that case.
    m->lastSet = desktop_.pointerLocation();
    m->lastStopped = !(m->lastSet == aim);
    // Each step is scheduled from start rather than from now, so the steps keep a fixed 1 ms grid.
    if (k < m->steps) events_.at(m->start + kMotionStep * (k + 1), [this, m] { motionStep(m); });
}

void ScenarioRunner::snapshot(const Step& step, const std::string& name) {
    const std::string where = scenario_.fileName + ":" + std::to_string(step.line) + ": snapshot " + name;
    if (options_.outDir.empty()) {
        // The note about the missing folder is given once per run, not once per snapshot.
        if (!snapshotNoteGiven_) err_ << where << ": skipped, no --out folder was given\n";
        snapshotNoteGiven_ = true;
        return;
    }
    const platform::ImageRef image = desktop_.composeDesktop();
    // A null image means either that there are no screens or that they are too large to compose;
    // the message tells which.
    if (!image) {
        err_ << where
             << (desktop_.screens().empty() ? ": skipped, there is no screen to show\n"
                                            : ": skipped, the screens are too large to draw\n");
        return;
    }
    std::error_code ec;
    // A failed create_directories leaves ec set, and the write below is then skipped and reported
    // with ec's message.
    std::filesystem::create_directories(options_.outDir, ec);
    std::string error;
    const std::filesystem::path path = std::filesystem::path(options_.outDir) / name;
    if (ec || !platform::writePng(*image, path, &error))
        err_ << where << ": could not write " << path.string() << ": " << (ec ? ec.message() : error) << '\n';
    // The preview scene as the program renders it, beside the screens: NAME-scene.png.
    if (const platform::ImageRef scene = renderPreviewScene(host_.displays())) {
        const std::filesystem::path scenePath =
            path.parent_path() / (path.stem().string() + "-scene" + path.extension().string());
        if (!platform::writePng(*scene, scenePath, &error))
            err_ << where << ": could not write " << scenePath.string() << ": " << error << '\n';
    }
}

}  // namespace vantorel::sim
