#pragma once

#include <memory>
#include <optional>

#include "src/app/content_view.h"

namespace vantorel {
class DisplaysManager;
class StoreView;
}  // namespace vantorel

namespace vantorel::sim {

// Starts and ends the program on the installed platform, as the program's own main does on
// a real desktop: the one place where the whole program plugs into the scenario runner.
class ProgramHost {
public:
    ProgramHost() = default;
    ProgramHost(const ProgramHost&) = delete;
    ProgramHost& operator=(const ProgramHost&) = delete;
    ~ProgramHost() { quit(); }

    // A fresh process's start: every process-wide value as at process start, then what
    // main does. The platform must be installed.
    void start();
    // The process ends: what it holds is released. Does nothing when it is not running.
    void quit();
    bool isRunning() const { return running_; }

    // The program's display manager while it runs; null otherwise.
    const std::shared_ptr<DisplaysManager>& displays() const { return displays_; }

private:
    bool running_ = false;
    // The root view's objects: its display manager and its status-bar controller.
    std::optional<ContentView> view_;
    std::shared_ptr<DisplaysManager> displays_;
    std::shared_ptr<StoreView> store_;
};

}  // namespace vantorel::sim
