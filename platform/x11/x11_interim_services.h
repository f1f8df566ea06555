#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/desktop/login_item_service.h"
#include "platform/desktop/pasteboard.h"
#include "platform/desktop/running_application.h"
#include "platform/desktop/system_info.h"
#include "platform/desktop/window_server.h"
#include "platform/desktop/workspace.h"
#include "platform/screencapture/screen_capture.h"

namespace platform::x11 {

class X11ScreenList;

// The smallest honest forms of the services whose X11 versions are still to come. Each
// says plainly what it cannot do rather than pretending.

// This process as a running application.
class InterimProgramApplication final : public RunningApplication {
public:
    std::int32_t processIdentifier() const override;
    std::optional<std::string> localizedName() const override { return std::string("Vantorel"); }
    std::optional<std::string> bundleIdentifier() const override { return std::nullopt; }
    std::shared_ptr<const Image> icon() const override { return nullptr; }
    bool isTerminated() const override { return false; }
    bool activate(unsigned) override { return false; }
};

// No other applications are known yet; no desktop picture is found (the program then takes
// its built-in one); nothing can be opened.
class InterimWorkspace final : public Workspace {
public:
    RunningApplicationRef frontmostApplication() const override { return nullptr; }
    RunningApplicationRef currentApplication() const override { return self_; }
    std::optional<std::string> desktopImageURL(const Screen&) const override { return std::nullopt; }
    ObserverTokenRef observeActiveSpaceChange(std::function<void()>) override;
    bool openURL(const std::string&) override { return false; }
    std::optional<std::string> urlForApplication(const std::string&) const override { return std::nullopt; }
    void openApplication(const std::string&) override {}

private:
    RunningApplicationRef self_ = std::make_shared<InterimProgramApplication>();
};

// An empty window list; the primary monitor as the main display.
class InterimWindowServer final : public WindowServer {
public:
    explicit InterimWindowServer(const X11ScreenList& screens) : screens_(screens) {}
    List onScreenWindowList() const override { return {}; }
    std::uint32_t mainDisplayID() const override;

private:
    const X11ScreenList& screens_;
};

// A version at which the program takes its newest ways.
class InterimSystemInfo final : public SystemInfo {
public:
    OperatingSystemVersion version() const override { return {99, 0, 0}; }
};

// Login items are refused with a line that says why.
class InterimLoginItems final : public LoginItemService {
public:
    bool registerApp(std::string* error) override;
    bool unregisterApp(std::string* error) override;
};

// A pasteboard inside this process only.
class InterimPasteboard final : public Pasteboard {
public:
    void clearContents() override { text_.reset(); }
    bool setString(const std::string& text) override {
        text_ = text;
        return true;
    }
    std::optional<std::string> string() const override { return text_; }

private:
    std::optional<std::string> text_;
};

// Capture: permitted; the shareable content lists the monitors; streams start and stop but
// deliver no frames.
class InterimCapture final : public ScreenCapture {
public:
    explicit InterimCapture(const X11ScreenList& screens) : screens_(screens) {}
    Future<ShareableContent> shareableContent(bool excludingDesktopWindows, bool onScreenWindowsOnly) override;
    StreamRef makeStream(ContentFilter filter, StreamConfiguration configuration,
                         std::shared_ptr<StreamDelegate> delegate) override;

private:
    const X11ScreenList& screens_;
};

}  // namespace platform::x11
