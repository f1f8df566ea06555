#pragma once

#include "platform/desktop/window.h"

namespace vantorel {

// Gives the window the red, green and blue of the system's window-background colour with
// `alpha`; leaves its background colour as it is when that colour has no red-green-blue form.
void setWindowBackground(platform::Window& window, double alpha);

}  // namespace vantorel
