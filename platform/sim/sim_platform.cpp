/*
 * Builds and tears down the simulated platform. The constructor wires the desktop-level services
 * to the desktop, hooks up the clock and the output sink, then calls createProcess to make the
 * per-process objects and install the service table. restartProcess drops only the per-process
 * objects and makes them again, while the desktop-level members keep their state.
 */
#include "platform/sim/sim_platform.h"

namespace platform::sim {

namespace {
Dictionary bundleInfo() {
    return Dictionary{{"CFBundleIdentifier", Value(SimDesktop::kProgramBundleId)},
                      {"CFBundleName", Value(SimDesktop::kProgramName)},
                      {"CFBundleExecutable", Value(SimDesktop::kProgramName)},
                      {"CFBundleShortVersionString", Value(std::string("1.4.2"))},
                      {"CFBundleVersion", Value(std::string("31"))}};
}
}  // namespace

SimPlatform::SimPlatform(SimDesktop& desktop, std::string resourcesDirectory)
    : desktop_(desktop),
      bundle_(kBundlePath, SimDesktop::kProgramBundleId, bundleInfo(), std::move(resourcesDirectory)),
      screens_(desktop),
      pointer_(desktop),
      windowServer_(desktop),
      system_(desktop),
      capture_(desktop),
      loginItems_(desktop),
      screenLock_(desktop) {
    // The desktop reads time from this clock; the destructor detaches it last.
    desktop_.attachClock(&clock_);
    // The sink that was there before is kept so the destructor can put it back.
    previousSink_ = setLineSink([d = &desktop_](std::string_view line) { d->recordLine(line); });
    createProcess();
}

SimPlatform::~SimPlatform() {
    // The loop goes first, while the services are still installed: releasing its blocks
    // may run destructors that reach for them.
    loop_.reset();
    RunLoop::installMain(nullptr);
    // The service table is removed before the per-process objects it points at are freed.
    uninstall();
    statusBar_.reset();
    windows_.reset();
    application_.reset();
    workspace_.reset();
    defaults_.reset();
    setLineSink(std::move(previousSink_));
    desktop_.attachClock(nullptr);
}

void SimPlatform::createProcess() {
    loop_ = std::make_unique<RunLoop>(clock_);
    RunLoop::installMain(loop_.get());
    defaults_ = std::make_unique<UserDefaults>(desktop_.defaultsStorage());
    workspace_ = std::make_unique<SimWorkspace>(desktop_);
    application_ = std::make_unique<SimApplication>(desktop_);
    // The old window system is destroyed before the new one is constructed, so the two never exist
    // at once.
    windows_.reset();
    windows_ = std::make_unique<SimWindowSystem>(desktop_);
    statusBar_ = std::make_unique<SimStatusBar>();
    installServices();
}

void SimPlatform::installServices() {
    // Starts from a default table, then points each field at a desktop-level member or at the
    // current per-process object.
    services_ = Platform{};
    services_.clock = &clock_;
    services_.screens = &screens_;
    services_.pointer = &pointer_;
    services_.workspace = workspace_.get();
    services_.application = application_.get();
    services_.windows = windows_.get();
    services_.statusBar = statusBar_.get();
    services_.windowServer = &windowServer_;
    services_.userDefaults = defaults_.get();
    services_.bundle = &bundle_;
    services_.system = &system_;
    services_.screenCapture = &capture_;
    services_.loginItems = &loginItems_;
    services_.pasteboard = &pasteboard_;
    services_.cursors = &cursors_;
    services_.screenLock = &screenLock_;
    install(services_);
}

void SimPlatform::restartProcess() {
    loop_.reset();
    RunLoop::installMain(nullptr);
    // The desktop is told the program quit after the old loop is gone and before the new process
    // objects are made.
    desktop_.programQuit();
    createProcess();
}

}  // namespace platform::sim
