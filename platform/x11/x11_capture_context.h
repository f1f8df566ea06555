#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/geometry.h"
#include "platform/x11/x11_capture_extensions.h"
#include "platform/x11/x11_capture_windows.h"
#include "platform/x11/x11_layout.h"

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

    // Made with the first stream that starts: from then on the root's windows are redirected.
    X11CaptureWindows& windows();

private:
    X11Connection& connection_;
    X11ScreenList& screens_;
    X11Applications& applications_;
    X11CaptureExtensions extensions_;
    std::string ownBundleIdentifier_;
    std::unique_ptr<X11CaptureWindows> windows_;
};

}  // namespace platform::x11
