#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/x11/x11_capture_extensions.h"
#include "platform/x11/x11_capture_monitors.h"
#include "platform/x11/x11_capture_windows.h"

namespace platform::x11 {

class X11Connection;

// What the capture service and its streams share: the connection, what the server
// offers, the monitors' ids and the windows a frame is composed of. Main thread only.
class X11CaptureContext {
public:
    X11CaptureContext(X11Connection& connection, std::string ownBundleIdentifier);

    X11Connection& connection() { return connection_; }
    const X11CaptureExtensions& extensions() const { return extensions_; }
    const std::string& ownBundleIdentifier() const { return ownBundleIdentifier_; }

    // The monitors now, each with its display id, in RandR's order.
    std::vector<std::pair<std::uint32_t, X11Monitor>> monitors();
    std::optional<X11Monitor> monitor(std::uint32_t displayID);

    // Made with the first stream that starts: from then on the root's windows are redirected.
    X11CaptureWindows& windows();

private:
    X11Connection& connection_;
    X11CaptureExtensions extensions_;
    std::string ownBundleIdentifier_;
    X11MonitorIds ids_;
    std::unique_ptr<X11CaptureWindows> windows_;
};

}  // namespace platform::x11
