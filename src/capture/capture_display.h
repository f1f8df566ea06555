#pragma once

#include "platform/screencapture/shareable_content.h"

namespace vantorel {

// A display as the capture system offers it: the shareable display that a capture stream
// is started on. It belongs to a screen when its displayID equals the screen's display id.
using CaptureDisplay = platform::ShareableDisplay;

}  // namespace vantorel
