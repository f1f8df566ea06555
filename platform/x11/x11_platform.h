#pragma once

#include <memory>
#include <string>

#include "platform/base/clock.h"
#include "platform/desktop/bundle.h"
#include "platform/desktop/status_bar.h"
#include "platform/desktop/user_defaults.h"
#include "platform/platform.h"
#include "platform/runloop/run_loop.h"
#include "platform/x11/x11_application.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_cursors.h"
#include "platform/x11/x11_interim_services.h"
#include "platform/x11/x11_keyboard.h"
#include "platform/x11/x11_pointer.h"
#include "platform/x11/x11_screen_list.h"
#include "platform/x11/x11_window_system.h"

namespace platform::x11 {

// The services of one X display, installed as the current platform for as long as this
// object lives: the real clock, the main run loop waiting on the X connection, and every
// service on that one connection.
class X11Platform {
public:
    static constexpr const char* kBundleIdentifier = "org.pellworth.Vantorel";

    // Connects to `display` (null: $DISPLAY); throws X11Error when that fails. The bundle's
    // resources are read from `resourcesDirectory`; the user defaults live in the file at
    // `defaultsPath`.
    X11Platform(const char* display, std::string resourcesDirectory, std::string defaultsPath);
    ~X11Platform();
    X11Platform(const X11Platform&) = delete;
    X11Platform& operator=(const X11Platform&) = delete;

    X11Connection& connection() { return connection_; }
    RunLoop& loop() { return *loop_; }
    X11WindowSystem& windows() { return windows_; }
    const Platform& services() const { return services_; }

private:
    RealClock clock_;
    X11Connection connection_;
    std::unique_ptr<RunLoop> loop_;
    X11ScreenList screens_;
    X11Pointer pointer_;
    X11Cursors cursors_;
    X11Keyboard keyboard_;
    X11WindowSystem windows_;
    X11Application application_;
    Bundle bundle_;
    UserDefaults defaults_;
    InterimWorkspace workspace_;
    InterimWindowServer windowServer_;
    InterimSystemInfo system_;
    InterimCapture capture_;
    InterimLoginItems loginItems_;
    InterimPasteboard pasteboard_;
    StatusBar statusBar_;
    Platform services_;
};

}  // namespace platform::x11
