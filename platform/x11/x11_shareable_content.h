#pragma once

#include "platform/screencapture/shareable_content.h"

namespace platform::x11 {

class X11CaptureContext;

// What can be captured on the X server now: every monitor (its display id, its size and
// its frame in global points) and the running applications, one per process that has a
// managed window (its WM_CLASS class as bundle identifier and name), the program itself
// first, under its own bundle identifier, so that a filter can leave it out.
ShareableContent queryShareableContent(X11CaptureContext& context);

}  // namespace platform::x11
