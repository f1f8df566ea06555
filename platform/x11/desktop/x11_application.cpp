/*
 * Passes activation to the window system's program focus and stops the main run loop on terminate;
 * the ignoringOtherApps flag is ignored.
 */
#include "platform/x11/desktop/x11_application.h"

#include "platform/runloop/run_loop.h"
#include "platform/x11/windows/x11_window_system.h"

namespace platform::x11 {

void X11Application::activate(bool /*ignoringOtherApps*/) { windows_.activateProgram(); }

void X11Application::deactivate() { windows_.deactivateProgram(); }

bool X11Application::isActive() const { return windows_.programActive(); }

void X11Application::terminate() {
    // With no main loop installed, terminating does nothing.
    if (RunLoop* loop = RunLoop::mainIfInstalled()) loop->stop();
}

}  // namespace platform::x11
