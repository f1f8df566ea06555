#pragma once

#include <exception>

#include "platform/runloop/completion.h"
#include "platform/screencapture/capture_error.h"

namespace platform {

// A stream operation that has already ended: with a capture error of that description, or
// done.
inline Future<void> captureFailed(const char* description) {
    auto [promise, future] = makeCompletion<void>();
    promise.fail(std::make_exception_ptr(CaptureError(description)));
    return std::move(future);
}

inline Future<void> captureDone() {
    auto [promise, future] = makeCompletion<void>();
    promise.fulfill();
    return std::move(future);
}

}  // namespace platform
