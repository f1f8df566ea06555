/*
 * Defers each answer to the X11Applications registry while it is attached: the icon is fetched at
 * most once and cached, and termination is asked of the registry until marked.
 */
#include "platform/x11/desktop/x11_running_application.h"

#include "platform/x11/desktop/x11_applications.h"

namespace platform::x11 {

std::shared_ptr<const Image> X11RunningApplication::icon() const {
    if (!iconRead_ && registry_ != nullptr) {
        iconRead_ = true;
        icon_ = registry_->iconOf(*this);
    }
    return icon_;
}

bool X11RunningApplication::isTerminated() const {
    // Once terminated, no further registry update is made; once detached, the flag stands as last
    // set.
    if (registry_ != nullptr && !terminated_) registry_->update();
    return terminated_;
}

bool X11RunningApplication::activate(unsigned /*options*/) {
    if (registry_ == nullptr || isTerminated()) return false;
    return registry_->activate(pid_);
}

}  // namespace platform::x11
