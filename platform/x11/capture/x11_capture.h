#pragma once

#include <memory>
#include <string>

#include "platform/screencapture/screen_capture.h"

namespace platform::x11 {

class X11Applications;
class X11Connection;
class X11CaptureContext;
class X11ScreenList;

// Screen capture on the X server. The shareable content lists the screen list's monitors
// and the running applications (see queryShareableContent). X has no Screen Recording
// permission; what stands for it is what the server offers: where it cannot capture at all
// (it lacks Render or Damage, or their picture formats), the query fails as it does for a
// refused permission, and standard error says once what the server lacks. Streams
// (X11Stream) compose each frame from the other programs' top-level windows, leaving out the
// windows made on `connection`, which must be the program's one connection;
// `ownBundleIdentifier` names the program in the shareable applications (the bundle's
// identifier, which the content filter excludes).
//
// Main thread only; the connection is attached to the main run loop. The connection, the
// screens and the applications outlive the capture and its streams.
class X11Capture final : public ScreenCapture {
public:
    static constexpr const char* kDisplayGone = "The display being captured is no longer available.";
    static constexpr const char* kNoDisplay = "There is no display to capture.";
    static constexpr const char* kOutputRefused = "The stream could not add the output.";
    static constexpr const char* kCannotCapture = "The X server cannot capture the screen.";

    X11Capture(X11Connection& connection, X11ScreenList& screens, X11Applications& applications,
               std::string ownBundleIdentifier);
    ~X11Capture() override;

    Future<ShareableContent> shareableContent(bool excludingDesktopWindows,
                                              bool onScreenWindowsOnly) override;
    StreamRef makeStream(ContentFilter filter, StreamConfiguration configuration,
                         std::shared_ptr<StreamDelegate> delegate) override;

private:
    // Whether the server can capture; says once on standard error what it lacks when not.
    bool canCapture();

    std::shared_ptr<X11CaptureContext> context_;
    bool toldCannotCapture_ = false;
};

}  // namespace platform::x11
