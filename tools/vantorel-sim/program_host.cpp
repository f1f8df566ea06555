#include "tools/vantorel-sim/program_host.h"

#include "src/app/store_view.h"
#include "src/capture/screen_recorder.h"
#include "src/config/static.h"
#include "src/engine/displays_manager.h"

namespace vantorel::sim {

void ProgramHost::start() {
    quit();
    Static::resetForNewProcess();
    Static::Init();
    // The root view makes the display manager first, then the status-bar controller with
    // its screen recorder, and hands the manager a copy of itself.
    view_.emplace();
    displays_ = DisplaysManager::make();
    store_ = std::make_shared<StoreView>();
    store_->screenRecorder = std::make_shared<ScreenRecorder>();
    view_->setStore(store_);
    displays_->contentView = *view_;
    running_ = true;
}

void ProgramHost::quit() {
    if (!running_) return;
    running_ = false;
    // Nothing of this process may outlive it (the display Static holds, for one).
    displays_.reset();
    store_.reset();
    view_.reset();
    Static::resetForNewProcess();
}

}  // namespace vantorel::sim
