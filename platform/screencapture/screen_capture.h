#pragma once

#include <memory>

#include "platform/runloop/completion.h"
#include "platform/screencapture/shareable_content.h"
#include "platform/screencapture/stream.h"

namespace platform {

// The capture service: what can be captured, and streams that capture it.
class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;

    // The displays and applications that can be captured now. Fails with a CaptureError
    // while the program lacks the Screen Recording permission. The two switches concern
    // the windows of the answer.
    virtual Future<ShareableContent> shareableContent(bool excludingDesktopWindows,
                                                      bool onScreenWindowsOnly) = 0;

    // A new stream, not yet started; null when none can be made.
    virtual StreamRef makeStream(ContentFilter filter, StreamConfiguration configuration,
                                 std::shared_ptr<StreamDelegate> delegate) = 0;
};

}  // namespace platform
