#pragma once

#include "platform/screencapture/shareable_content.h"

namespace platform::x11 {

class X11CaptureContext;

// What can be captured on the X server now: every monitor of the screen list (its display
// id, its size and frame in global points) and the running applications, one per process
// that has a managed window, named as the desktop's applications name them, the program
// itself first, under its own bundle identifier, so that a filter can leave it out.
ShareableContent queryShareableContent(X11CaptureContext& context);

}  // namespace platform::x11
