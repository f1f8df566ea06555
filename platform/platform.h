#pragma once

namespace platform {

class Clock;
class ScreenList;
class Pointer;
class Workspace;
class Application;
class WindowServer;
class UserDefaults;
class Bundle;
class SystemInfo;
class ScreenCapture;
class WindowSystem;
class StatusBar;
class LoginItemService;
class Pasteboard;
class Cursors;
class ScreenLock;

// The services the program runs on; the main run loop is RunLoop::main(). A backend (the
// simulated desktop, or a real one) fills this in once and installs it before the program
// starts; the program reaches every service through current().
struct Platform {
    Clock* clock = nullptr;
    ScreenList* screens = nullptr;
    Pointer* pointer = nullptr;
    Workspace* workspace = nullptr;
    Application* application = nullptr;
    WindowServer* windowServer = nullptr;
    UserDefaults* userDefaults = nullptr;
    Bundle* bundle = nullptr;
    SystemInfo* system = nullptr;
    ScreenCapture* screenCapture = nullptr;
    WindowSystem* windows = nullptr;
    StatusBar* statusBar = nullptr;
    LoginItemService* loginItems = nullptr;
    Pasteboard* pasteboard = nullptr;
    Cursors* cursors = nullptr;
    // Absent where the screen is never locked.
    ScreenLock* screenLock = nullptr;
};

// The installed services. Fails loudly (aborts) when none are installed.
Platform& current();
bool isInstalled();
void install(const Platform& services);
void uninstall();

}  // namespace platform
