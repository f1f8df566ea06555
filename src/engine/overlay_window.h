#pragma once

#include "platform/base/geometry.h"

namespace platform {
class Window;
}

namespace vantorel {

// Puts the overlay window at `origin` with a size of 1 x 1, without redrawing it.
void placeOverlayWindow(platform::Window& window, platform::Point origin);

}  // namespace vantorel
