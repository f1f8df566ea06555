/*
 * Builds every service of one X display on a single connection, in the order of the members'
 * declaration, and lends some services to others by reference or pointer. The constructor then
 * wires callbacks between them, installs the run loop as the main one, attaches the connection to
 * it and installs a table of pointers to these members as the current platform. The destructor
 * takes this apart in the reverse order. The desktop workspace passes most calls on to the X
 * workspace or to xdg opening. It reads desktop pictures from the environment's sources, with the
 * root window's background as the last one.
 */
#include "platform/x11/x11_platform.h"

#include <algorithm>
#include <memory>

#include "platform/desktop/file_defaults_storage.h"
#include "platform/x11/capture/x11_root_picture.h"

namespace platform::x11 {

// The picture's sources are built by a lambda that runs at once, inside the constructor, so
// capturing the arguments by reference is enough.
X11DesktopWorkspace::X11DesktopWorkspace(X11Connection& connection, X11Workspace& workspace,
                                         const X11ScreenList& screens, const xdg::XdgFolders& folders)
    : workspace_(workspace), screens_(screens), picture_([&] {
          auto sources = xdg::XdgDesktopPicture::sourcesFromEnvironment();
          const std::filesystem::path cache = folders.programCacheFolder();
          // The watch is shared by every copy of this callable and lives as long as they do. Each
          // call asks it for its current address.
          sources.lastResort = [watch = std::make_shared<RootPictureWatch>(connection, cache)] {
              return watch->url();
          };
          return sources;
      }()) {}

std::optional<std::string> X11DesktopWorkspace::desktopImageURL(const Screen& screen) const {
    const auto screens = screens_.screens();
    const auto it =
        std::find_if(screens.begin(), screens.end(), [&](const ScreenRef& s) { return s.get() == &screen; });
    // The picture is chosen by the screen's position in the list. A screen not in the list gets
    // the picture of index 0.
    return picture_.pictureURL(it != screens.end() ? static_cast<std::size_t>(it - screens.begin()) : 0);
}

// Members are built in their declaration order, not this list's. connection_ comes first, and
// cursors_ and keyboard_ come before windows_, which is given their addresses.
X11Platform::X11Platform(const char* display, const std::optional<std::string>& resourcesFallback)
    : connection_(display),
      instance_(connection_),
      loop_(std::make_unique<RunLoop>(clock_)),
      folders_(xdg::XdgFolders::fromEnvironment()),
      programPath_(xdg::XdgInstallation::programPath().value_or(std::string())),
      desktop_(connection_),
      cursors_(connection_),
      keyboard_(connection_),
      windows_(connection_, desktop_.screens(), &cursors_, &keyboard_),
      application_(windows_),
      bundle_(xdg::XdgInstallation::bundle(
          programPath_, xdg::XdgInstallation::findResources(programPath_, resourcesFallback).value_or(""),
          kShortVersion, kBuildVersion)),
      defaults_(std::make_shared<FileDefaultsStorage>(folders_.userDefaultsPath())),
      workspace_(connection_, desktop_.workspace(), desktop_.screens(), folders_),
      capture_(connection_, desktop_.screens(), desktop_.applications(), bundle_.bundleIdentifier()),
      loginItems_(xdg::XdgAutostart::inFolders(folders_, programPath_)),
      pasteboard_(connection_),
      statusBar_(connection_, &desktop_.screens()),
      screenLock_(connection_) {
    // These callbacks capture this, so they stay valid only while this object lives.
    desktop_.windowServer().setUnmanagedWindows([this] { return windows_.unmanagedWindows(); });
    desktop_.windowServer().setDesktopMarks([this] { return windows_.desktopMarks(); });
    windows_.setScreenLocked([this] { return screenLock_.lockerUp(); });
    RunLoop::installMain(loop_.get());
    connection_.attach(*loop_);
    // The table holds raw pointers into this object's members; nothing in it is owned.
    services_.clock = &clock_;
    services_.screens = &desktop_.screens();
    services_.pointer = &desktop_.pointer();
    services_.workspace = &workspace_;
    services_.application = &application_;
    services_.windowServer = &desktop_.windowServer();
    services_.userDefaults = &defaults_;
    services_.bundle = &bundle_;
    services_.system = &system_;
    services_.screenCapture = &capture_;
    services_.windows = &windows_;
    services_.statusBar = &statusBar_;
    services_.loginItems = &loginItems_;
    services_.pasteboard = &pasteboard_;
    services_.cursors = &cursors_;
    services_.screenLock = &screenLock_;
    // The table is installed only after every entry is filled.
    install(services_);
}

X11Platform::~X11Platform() {
    // The loop goes first, while the services are still installed: releasing its blocks
    // may run destructors that reach for them.
    connection_.detach();
    // The connection is detached just before, so the loop being destroyed no longer waits on it.
    loop_.reset();
    RunLoop::installMain(nullptr);
    // Uninstalling comes last, after the loop and its blocks are gone.
    uninstall();
}

}  // namespace platform::x11
