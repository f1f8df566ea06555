#pragma once

#include <memory>
#include <string>

#include "platform/base/clock.h"
#include "platform/base/output.h"
#include "platform/desktop/bundle.h"
#include "platform/desktop/status_bar.h"
#include "platform/desktop/user_defaults.h"
#include "platform/platform.h"
#include "platform/runloop/run_loop.h"
#include "platform/sim/sim_application.h"
#include "platform/sim/sim_capture.h"
#include "platform/sim/sim_cursors.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_login_items.h"
#include "platform/sim/sim_pasteboard.h"
#include "platform/sim/sim_pointer.h"
#include "platform/sim/sim_screen_list.h"
#include "platform/sim/sim_screen_lock.h"
#include "platform/sim/sim_status_bar.h"
#include "platform/sim/sim_system_info.h"
#include "platform/sim/sim_window_server.h"
#include "platform/sim/sim_window_system.h"
#include "platform/sim/sim_workspace.h"

namespace platform::sim {

// The services of one simulated desktop, installed as the current platform for as long as
// this object lives: the virtual clock, the main run loop, the user defaults over the
// desktop's store, the bundle, and the interfaces onto the desktop. It also installs the
// output sink that keeps the desktop's copy of every printed line.
class SimPlatform {
public:
    static constexpr const char* kBundlePath = "/Applications/Vantorel.app";

    SimPlatform(SimDesktop& desktop, std::string resourcesDirectory);
    ~SimPlatform();
    SimPlatform(const SimPlatform&) = delete;
    SimPlatform& operator=(const SimPlatform&) = delete;

    SimDesktop& desktop() const { return desktop_; }
    VirtualClock& clock() { return clock_; }
    RunLoop& loop() { return *loop_; }
    UserDefaults& userDefaults() { return *defaults_; }
    Bundle& bundle() { return bundle_; }
    SimCapture& capture() { return capture_; }
    // The system's login items, pasteboard and cursor stack; a restart keeps them.
    SimLoginItems& loginItems() { return loginItems_; }
    SimPasteboard& pasteboard() { return pasteboard_; }
    SimCursors& cursors() { return cursors_; }
    SimPointer& pointer() { return pointer_; }
    // The window system of the running process.
    SimWindowSystem& windows() { return *windows_; }
    // The system status bar; the program's items leave it when its process ends.
    SimStatusBar& statusBar() { return *statusBar_; }
    const Platform& services() const { return services_; }
    // Virtual time since the start, in whole nanoseconds.
    Duration elapsed() const { return clock_.now() - clock_.start(); }

    // The program's process ends and a new one starts on the same desktop: what belonged
    // to the old process (its timers and queued blocks, its user-defaults object, its
    // activation policy and Space observers, its windows) is dropped; the clock goes on
    // and the user-defaults store is read again.
    void restartProcess();

private:
    void createProcess();
    void installServices();

    SimDesktop& desktop_;
    VirtualClock clock_;
    Bundle bundle_;
    SimScreenList screens_;
    SimPointer pointer_;
    SimWindowServer windowServer_;
    SimSystemInfo system_;
    SimCapture capture_;
    SimLoginItems loginItems_;
    SimPasteboard pasteboard_;
    SimCursors cursors_;
    SimScreenLock screenLock_;
    std::unique_ptr<RunLoop> loop_;
    std::unique_ptr<UserDefaults> defaults_;
    std::unique_ptr<SimWorkspace> workspace_;
    std::unique_ptr<SimApplication> application_;
    std::unique_ptr<SimWindowSystem> windows_;
    std::unique_ptr<SimStatusBar> statusBar_;
    Platform services_;
    LineSink previousSink_;
};

}  // namespace platform::sim
