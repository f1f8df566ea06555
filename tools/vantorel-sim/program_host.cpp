#include "tools/vantorel-sim/program_host.h"

#include "src/config/static.h"

namespace vantorel::sim {

void ProgramHost::start() {
    quit();
    Static::resetForNewProcess();
    Static::Init();
    running_ = true;
}

void ProgramHost::quit() {
    if (!running_) return;
    running_ = false;
    // Nothing of this process may outlive it (the display Static holds, for one).
    Static::resetForNewProcess();
}

}  // namespace vantorel::sim
