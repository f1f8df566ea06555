#pragma once

#include "platform/runloop/channel.h"
#include "src/capture/captured_frame.h"

namespace vantorel {

// The frames of one capture stream, from the sample queue to the recorder's frame loop:
// unbounded, one consumer, every buffered frame before the end, one end (normal or with
// an error), later yields and finishes ignored.
using FrameStream = platform::Channel<CapturedFrame>;

}  // namespace vantorel
