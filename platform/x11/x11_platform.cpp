#include "platform/x11/x11_platform.h"

#include "platform/desktop/file_defaults_storage.h"

namespace platform::x11 {

namespace {

Dictionary bundleInfo() {
    return Dictionary{{"CFBundleIdentifier", Value(std::string(X11Platform::kBundleIdentifier))},
                      {"CFBundleName", Value(std::string("Vantorel"))},
                      {"CFBundleExecutable", Value(std::string("vantorel"))},
                      {"CFBundleShortVersionString", Value(std::string("1.4.2"))},
                      {"CFBundleVersion", Value(std::string("31"))}};
}

}  // namespace

X11Platform::X11Platform(const char* display, std::string resourcesDirectory, std::string defaultsPath)
    : connection_(display),
      loop_(std::make_unique<RunLoop>(clock_)),
      screens_(connection_),
      pointer_(connection_, screens_),
      cursors_(connection_),
      keyboard_(connection_),
      windows_(connection_, screens_, &cursors_, &keyboard_),
      application_(windows_),
      bundle_(resourcesDirectory, kBundleIdentifier, bundleInfo(), resourcesDirectory),
      defaults_(std::make_shared<FileDefaultsStorage>(std::move(defaultsPath))),
      windowServer_(screens_),
      capture_(screens_) {
    RunLoop::installMain(loop_.get());
    connection_.attach(*loop_);
    services_.clock = &clock_;
    services_.screens = &screens_;
    services_.pointer = &pointer_;
    services_.workspace = &workspace_;
    services_.application = &application_;
    services_.windowServer = &windowServer_;
    services_.userDefaults = &defaults_;
    services_.bundle = &bundle_;
    services_.system = &system_;
    services_.screenCapture = &capture_;
    services_.windows = &windows_;
    services_.statusBar = &statusBar_;
    services_.loginItems = &loginItems_;
    services_.pasteboard = &pasteboard_;
    services_.cursors = &cursors_;
    install(services_);
}

X11Platform::~X11Platform() {
    // The loop goes first, while the services are still installed: releasing its blocks
    // may run destructors that reach for them.
    connection_.detach();
    loop_.reset();
    RunLoop::installMain(nullptr);
    uninstall();
}

}  // namespace platform::x11
