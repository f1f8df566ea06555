/*
 * Answers the front and current application from X11Applications and passes desktop-change
 * observers to X11Spaces, both held by reference and so required to outlive this object.
 */
#include "platform/x11/desktop/x11_workspace.h"

#include "platform/x11/desktop/x11_applications.h"
#include "platform/x11/desktop/x11_spaces.h"

namespace platform::x11 {

RunningApplicationRef X11Workspace::frontmostApplication() const { return applications_.frontmost(); }

RunningApplicationRef X11Workspace::currentApplication() const { return applications_.current(); }

ObserverTokenRef X11Workspace::observeActiveSpaceChange(std::function<void()> handler) {
    return spaces_.observeActiveSpaceChange(std::move(handler));
}

}  // namespace platform::x11
