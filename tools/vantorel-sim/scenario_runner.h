#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_platform.h"
#include "tools/vantorel-sim/program_host.h"
#include "tools/vantorel-sim/scenario.h"
#include "tools/vantorel-sim/user_events.h"

namespace vantorel::sim {

// Exit statuses of vantorel-sim.
inline constexpr int kExitRan = 0;
inline constexpr int kExitProgramFailed = 1;
inline constexpr int kExitMalformed = 2;

struct RunOptions {
    // Prefix every line with the virtual time, "[12.345] ".
    bool times = false;
    // Where snapshot writes its pictures; empty: snapshots are skipped (with a note).
    std::string outDir{};
    // The bundle's resources folder.
    std::string resourcesDir = VANTOREL_RESOURCES_DIR;
};

// Runs a parsed scenario: builds its desktop, starts the program on it, runs it in virtual
// time and hands every printed line (the program's and the dumps') to `out`, in order.
class ScenarioRunner {
public:
    ScenarioRunner(const Scenario& scenario, RunOptions options, std::function<void(std::string_view)> out,
                   std::ostream& err);
    ~ScenarioRunner();
    ScenarioRunner(const ScenarioRunner&) = delete;
    ScenarioRunner& operator=(const ScenarioRunner&) = delete;

    // 0 when the scenario ran to its end (or the program terminated itself), 1 when the
    // program failed with an exception.
    int run();

private:
    struct Motion;

    void execute(const Step& step);
    void advanceTo(platform::Duration sinceStart);
    void startMotion(const stmt::Move& move);
    void motionStep(const std::shared_ptr<Motion>& m);
    void snapshot(const Step& step, const std::string& name);
    void restart();
    // The user clicks the newest item of the status bar: the press now, the release a
    // moment later.
    void clickStatusItem();
    // The user works a control of the program's front panel; what cannot be worked (no
    // panel, no control with that label, a control of another kind) is reported on the
    // error stream and the scenario goes on.
    void workPanel(const Step& step, const stmt::Panel& s);
    // The user closes the program's front panel with its close button.
    void closeFrontPanel();
    void emit(std::string_view line);
    platform::TimePoint now() const { return platform_->clock().now(); }

    const Scenario& scenario_;
    RunOptions options_;
    std::function<void(std::string_view)> out_;
    std::ostream& err_;

    platform::sim::SimDesktop desktop_;
    std::unique_ptr<platform::sim::SimPlatform> platform_;
    ProgramHost host_;
    UserEvents events_;
    bool terminated_ = false;
    bool snapshotNoteGiven_ = false;
};

}  // namespace vantorel::sim
