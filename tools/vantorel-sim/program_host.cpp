#include "tools/vantorel-sim/program_host.h"

#include "src/app/vantorel_app.h"
#include "src/config/static.h"
#include "src/engine/displays_manager.h"

namespace vantorel::sim {

void ProgramHost::start() {
    quit();
    Static::resetForNewProcess();
    opened_ = launchVantorel();
    if (const auto root = std::dynamic_pointer_cast<const ContentView>(opened_.hosting->rootView()))
        root_ = *root;
    running_ = true;
}

void ProgramHost::quit() {
    if (!running_) return;
    running_ = false;
    // The program's objects keep each other through their copies of the root view and the
    // window; nothing of this process may outlive it (the display Static holds, for one).
    if (root_) root_->dismantle();
    if (opened_.window) {
        opened_.window->close();
        opened_.window->setContentView(nullptr);
    }
    opened_ = {};
    root_.reset();
    Static::resetForNewProcess();
}

std::shared_ptr<DisplaysManager> ProgramHost::displays() const { return root_ ? root_->Displays : nullptr; }

}  // namespace vantorel::sim
