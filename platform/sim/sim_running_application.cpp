/*
 * Builds a running-application record from its setup and forwards activation to the desktop.
 */
#include "platform/sim/sim_running_application.h"

#include "platform/sim/sim_desktop.h"

namespace platform::sim {

SimRunningApplication::SimRunningApplication(SimDesktop* desktop, const AppSetup& setup)
    : desktop_(desktop), pid_(setup.pid), name_(setup.name), bundleId_(setup.bundleId), iconColor_(setup.icon) {
    // Without a colour the icon stays null; otherwise it is an opaque solid square.
    if (iconColor_)
        icon_ = Image::solid(kIconSize, kIconSize, Rgba8{iconColor_->r, iconColor_->g, iconColor_->b, 255});
}

bool SimRunningApplication::activate(unsigned options) {
    // A terminated or detached record refuses without reaching the desktop.
    if (terminated_ || !desktop_) return false;
    return desktop_->activateApp(pid_, options);
}

}  // namespace platform::sim
