/*
 * Activates the program and checks whether it is active through the simulated desktop. It is
 * active when the front application's process id is the program's.
 */
#include "platform/sim/sim_application.h"

namespace platform::sim {

void SimApplication::activate(bool ignoringOtherApps) {
    desktop_.activateApp(SimDesktop::kProgramPid, ignoringOtherApps ? ActivateIgnoringOtherApps : 0u);
}

bool SimApplication::isActive() const {
    const auto front = desktop_.frontApp();
    return front && front->processIdentifier() == SimDesktop::kProgramPid;
}

}  // namespace platform::sim
