/*
 * Offers screen capture on X11. One capture context is built from the connection, screen list,
 * applications and the program's own bundle identifier. Every stream made here shares that
 * context, so streams and content queries see the same state. Shareable content is computed at
 * once and returned as a future that is already complete. Streams are refused when the server
 * lacks what streaming needs.
 */
#include "platform/x11/x11_capture.h"

#include <cstdio>

#include "platform/x11/x11_capture_context.h"
#include "platform/x11/x11_shareable_content.h"
#include "platform/x11/x11_stream.h"

namespace platform::x11 {

X11Capture::X11Capture(X11Connection& connection, X11ScreenList& screens, X11Applications& applications,
                       std::string ownBundleIdentifier)
    : context_(std::make_shared<X11CaptureContext>(connection, screens, applications,
                                                   std::move(ownBundleIdentifier))) {}

X11Capture::~X11Capture() = default;

Future<ShareableContent> X11Capture::shareableContent(bool /*excludingDesktopWindows*/,
                                                      bool /*onScreenWindowsOnly*/) {
    // The query runs on the calling thread before this returns, so the caller gets a finished
    // future. Both flags are ignored.
    auto [promise, future] = makeCompletion<ShareableContent>();
    promise.fulfill(queryShareableContent(*context_));
    return std::move(future);
}

StreamRef X11Capture::makeStream(ContentFilter filter, StreamConfiguration configuration,
                                 std::shared_ptr<StreamDelegate> delegate) {
    // If the server cannot stream, the reason is printed only once per capture object. Every such
    // call returns a null stream, so callers must check the result.
    if (!context_->extensions().canStream()) {
        if (!toldCannotCapture_) std::fprintf(stderr, "vantorel: %s\n", kCannotCapture);
        toldCannotCapture_ = true;
        return nullptr;
    }
    // Each stream shares ownership of the context, so the context outlives this object for as long
    // as any stream holds it.
    return std::make_shared<X11Stream>(context_, std::move(filter), std::move(configuration),
                                       std::move(delegate));
}

}  // namespace platform::x11
