/*
 * Tints a window with the system window-background colour at a chosen alpha, reading that colour
 * from the platform's window services on every call.
 */
#include "src/windowkit/window_background.h"

#include "platform/desktop/window_system.h"
#include "platform/platform.h"

namespace vantorel {

void setWindowBackground(platform::Window& window, double alpha) {
    const auto rgb = platform::current().windows->windowBackgroundColor();
    if (!rgb) return;
    window.setBackgroundColor(platform::Color::rgba(rgb->red, rgb->green, rgb->blue, alpha));
}

}  // namespace vantorel
