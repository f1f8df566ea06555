#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/base/clock.h"
#include "platform/desktop/bundle.h"
#include "platform/desktop/user_defaults.h"
#include "platform/platform.h"
#include "platform/runloop/run_loop.h"
#include "platform/x11/capture/x11_capture.h"
#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/connection/x11_instance.h"
#include "platform/x11/connection/x11_keyboard.h"
#include "platform/x11/desktop/x11_application.h"
#include "platform/x11/desktop/x11_clipboard.h"
#include "platform/x11/desktop/x11_desktop_services.h"
#include "platform/x11/desktop/x11_screen_lock.h"
#include "platform/x11/tray/x11_status_bar.h"
#include "platform/x11/windows/x11_cursors.h"
#include "platform/x11/windows/x11_window_system.h"
#include "platform/xdg/kept_desktop_picture.h"
#include "platform/xdg/xdg_autostart.h"
#include "platform/xdg/xdg_desktop_picture.h"
#include "platform/xdg/xdg_folders.h"
#include "platform/xdg/xdg_installation.h"
#include "platform/xdg/xdg_opening.h"

namespace platform::x11 {

// The workspace of an X desktop with its XDG services: applications and desktops from the X
// server, the desktop picture from the desktop's settings, kept current off the main thread
// (the root window's background as the last resort), addresses and programs opened through
// xdg-open and the terminal.
class X11DesktopWorkspace final : public Workspace {
public:
    X11DesktopWorkspace(X11Connection& connection, X11Workspace& workspace, const X11ScreenList& screens,
                        const xdg::XdgFolders& folders);

    RunningApplicationRef frontmostApplication() const override { return workspace_.frontmostApplication(); }
    RunningApplicationRef currentApplication() const override { return workspace_.currentApplication(); }
    std::optional<std::string> desktopImageURL(const Screen& screen) const override;
    ObserverTokenRef observeActiveSpaceChange(std::function<void()> handler) override {
        return workspace_.observeActiveSpaceChange(std::move(handler));
    }
    bool openURL(const std::string& url) override { return opening_.openURL(url); }
    std::optional<std::string> urlForApplication(const std::string& bundleIdentifier) const override {
        return opening_.urlForApplication(bundleIdentifier);
    }
    void openApplication(const std::string& url) override { opening_.openApplication(url); }

private:
    X11Workspace& workspace_;
    const X11ScreenList& screens_;
    mutable xdg::KeptDesktopPicture picture_;
    mutable xdg::XdgOpening opening_;
};

// The services of one X display, installed as the current platform for as long as this
// object lives: the real clock, the main run loop waiting on the X connection, and every
// service on that one connection, with the XDG services of the user's session.
class X11Platform {
public:
    static constexpr const char* kShortVersion = "1.4.2";
    static constexpr const char* kBuildVersion = "31";

    // Connects to `display` (null: $DISPLAY); throws X11Error when that fails, and
    // X11AlreadyRunning (before any service is made) when another run of the program holds
    // the screen. The bundle's resources are found beside the program, else in
    // `resourcesFallback`.
    X11Platform(const char* display, const std::optional<std::string>& resourcesFallback);
    ~X11Platform();
    X11Platform(const X11Platform&) = delete;
    X11Platform& operator=(const X11Platform&) = delete;

    X11Connection& connection() { return connection_; }
    RunLoop& loop() { return *loop_; }
    X11WindowSystem& windows() { return windows_; }
    const Bundle& bundle() const { return bundle_; }
    const Platform& services() const { return services_; }

private:
    RealClock clock_;
    X11Connection connection_;
    X11InstanceSelection instance_;
    std::unique_ptr<RunLoop> loop_;
    xdg::XdgFolders folders_;
    std::string programPath_;
    X11DesktopServices desktop_;
    X11Cursors cursors_;
    X11Keyboard keyboard_;
    X11WindowSystem windows_;
    X11Application application_;
    Bundle bundle_;
    UserDefaults defaults_;
    X11DesktopWorkspace workspace_;
    xdg::XdgSystemInfo system_;
    X11Capture capture_;
    xdg::XdgAutostart loginItems_;
    X11Clipboard pasteboard_;
    X11StatusBar statusBar_;
    X11ScreenLock screenLock_;
    Platform services_;
};

}  // namespace platform::x11
