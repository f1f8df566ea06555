/*
 * Gathers what capture streams share. It probes the server's capture extensions once, at
 * construction. On each call it pairs the screen list with the layout's monitor rectangles. It
 * makes the window follower on the first request and hands the same one to every later stream.
 */
#include "platform/x11/capture/x11_capture_context.h"

#include <cstdio>
#include <memory>

#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/desktop/x11_screen_list.h"

namespace platform::x11 {

X11CaptureContext::X11CaptureContext(X11Connection& connection, X11ScreenList& screens,
                                     X11Applications& applications, std::string ownBundleIdentifier)
    : connection_(connection),
      screens_(screens),
      applications_(applications),
      extensions_(probeCaptureExtensions(connection)),
      ownBundleIdentifier_(std::move(ownBundleIdentifier)) {}

std::vector<CaptureMonitor> X11CaptureContext::monitors() {
    // The screens are in the layout's order, one for each of its monitors.
    const std::vector<ScreenRef> screens = screens_.screens();
    const std::vector<PixelRect>& pixels = screens_.layout().monitors();
    std::vector<CaptureMonitor> out;
    // Pairs by index and stops at the shorter list, so a screen without a rectangle, or a
    // rectangle without a screen, is left out.
    for (std::size_t i = 0; i < screens.size() && i < pixels.size(); ++i) {
        const auto& screen = static_cast<const X11Screen&>(*screens[i]);
        out.push_back(CaptureMonitor{screen.displayId(), pixels[i], screen.frame()});
    }
    return out;
}

std::optional<CaptureMonitor> X11CaptureContext::monitor(std::uint32_t displayID) {
    // Rebuilds the whole list for each lookup; an id that no monitor has gives nullopt.
    for (const CaptureMonitor& m : monitors())
        if (m.displayID == displayID) return m;
    return std::nullopt;
}

X11CaptureWindows& X11CaptureContext::startCapturingWindows() {
    if (!windows_) {
        if (!extensions_.composite)
            std::fprintf(
                stderr,
                "vantorel: the X server has no Composite extension; the program's own windows will show "
                "in the previews\n");
        windows_ = std::make_unique<X11CaptureWindows>(connection_, extensions_);
    }
    return *windows_;
}

}  // namespace platform::x11
