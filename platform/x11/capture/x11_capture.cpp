/*
 * Puts ScreenCapture on the X server. Each entry point first asks the shared capture context
 * whether the server has the extensions that capture needs. The context is made once and handed to
 * every stream, so streams keep it alive after the capture is gone. Content queries are settled
 * before their future is returned.
 */
#include "platform/x11/capture/x11_capture.h"

#include <cstdio>
#include <string>

#include "platform/screencapture/capture_error.h"
#include "platform/x11/capture/x11_capture_context.h"
#include "platform/x11/capture/x11_shareable_content.h"
#include "platform/x11/capture/x11_stream.h"

namespace platform::x11 {

X11Capture::X11Capture(X11Connection& connection, X11ScreenList& screens, X11Applications& applications,
                       std::string ownBundleIdentifier)
    : context_(std::make_shared<X11CaptureContext>(connection, screens, applications,
                                                   std::move(ownBundleIdentifier))) {}

X11Capture::~X11Capture() = default;

bool X11Capture::canCapture() {
    const std::string lacking = context_->extensions().lacking();
    if (lacking.empty()) return true;
    // The flag makes the message print once; later failing calls stay silent.
    if (!toldCannotCapture_)
        std::fprintf(stderr,
                     "vantorel: the X server cannot capture the screen: it lacks %s; the effect is off\n",
                     lacking.c_str());
    toldCannotCapture_ = true;
    return false;
}

Future<ShareableContent> X11Capture::shareableContent(bool /*excludingDesktopWindows*/,
                                                      bool /*onScreenWindowsOnly*/) {
    // The promise is settled here and now, so the returned future is already complete. Both
    // parameters are ignored.
    auto [promise, future] = makeCompletion<ShareableContent>();
    // A server that cannot capture answers as a refused permission does.
    if (!canCapture())
        promise.fail(std::make_exception_ptr(CaptureError(
            "The X server cannot capture the screen: it lacks " + context_->extensions().lacking() + ".")));
    else
        promise.fulfill(queryShareableContent(*context_));
    return std::move(future);
}

StreamRef X11Capture::makeStream(ContentFilter filter, StreamConfiguration configuration,
                                 std::shared_ptr<StreamDelegate> delegate) {
    // Returns null instead of a stream when the server cannot capture.
    if (!canCapture()) return nullptr;
    return std::make_shared<X11Stream>(context_, std::move(filter), std::move(configuration),
                                       std::move(delegate));
}

}  // namespace platform::x11
