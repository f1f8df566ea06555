#pragma once

#include <exception>

#include "platform/screencapture/sample_buffer.h"

namespace platform {

class Stream;

enum class StreamOutputType { Screen, Audio };

// Receives a stream's samples of the type it was added for, one at a time, on the serial
// queue it was added with.
class StreamOutput {
public:
    virtual ~StreamOutput() = default;
    virtual void didOutputSampleBuffer(Stream& stream, const SampleBufferRef& sample,
                                       StreamOutputType type) = 0;
    // Whether idle samples (nothing changed on the screen) are handed to this output. One
    // that has no use for them says no, and its queue is not woken for them. Asked when the
    // output is added.
    virtual bool takesIdleSamples() const { return true; }
};

// Hears when a stream stops on its own because of an error. Called on any thread.
class StreamDelegate {
public:
    virtual ~StreamDelegate() = default;
    virtual void didStopWithError(Stream& stream, std::exception_ptr error) = 0;
};

}  // namespace platform
