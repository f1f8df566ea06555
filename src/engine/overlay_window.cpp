#include "src/engine/overlay_window.h"

namespace vantorel {

void placeOverlayWindow(platform::Window& /*window*/, platform::Point /*origin*/) {
    // The overlay window is placed through the platform's window interface, which comes
    // with the overlay window's life cycle.
}

}  // namespace vantorel
