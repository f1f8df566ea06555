#pragma once

#include <cassert>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/geometry.h"
#include "platform/x11/capture/x11_capture_extensions.h"
#include "platform/x11/capture/x11_capture_windows.h"
#include "platform/x11/desktop/x11_layout.h"

namespace platform::x11 {

class X11Applications;
class X11Connection;
class X11ScreenList;

// A monitor that can be captured: its display id (the screen list's), its rectangle in root
// pixels and its frame in global points.
struct CaptureMonitor {
    std::uint32_t displayID = 0;
    PixelRect pixels;
    Rect frame;
};

// What the capture service and its streams share: the connection, what the server
// offers, the screens and applications of the desktop services, and the windows a frame
// is composed of. Main thread only.
class X11CaptureContext {
public:
    X11CaptureContext(X11Connection& connection, X11ScreenList& screens, X11Applications& applications,
                      std::string ownBundleIdentifier);

    X11Connection& connection() { return connection_; }
    X11Applications& applications() { return applications_; }
    const X11CaptureExtensions& extensions() const { return extensions_; }
    const std::string& ownBundleIdentifier() const { return ownBundleIdentifier_; }

    // The monitors now, in the screen list's order.
    std::vector<CaptureMonitor> monitors();
    std::optional<CaptureMonitor> monitor(std::uint32_t displayID);

    // Starts following the windows a frame is composed of, once, where the first stream
    // starts capturing: with Composite this redirects every top-level window of the root for
    // the rest of the session. Says once on standard error when the program's own windows
    // cannot be left out (no Composite).
    X11CaptureWindows& startCapturingWindows();
    // Those windows; only once capturing has started.
    X11CaptureWindows& windows() {
        assert(windows_);
        return *windows_;
    }

private:
    X11Connection& connection_;
    X11ScreenList& screens_;
    X11Applications& applications_;
    X11CaptureExtensions extensions_;
    std::string ownBundleIdentifier_;
    std::unique_ptr<X11CaptureWindows> windows_;
};

}  // namespace platform::x11
