#pragma once

#include <memory>
#include <optional>

#include "platform/ui/window_group.h"
#include "src/app/content_view.h"

namespace vantorel {
class DisplaysManager;
}  // namespace vantorel

namespace vantorel::sim {

// Starts and ends the program on the installed platform, as the program's own entry does
// on a real desktop: the one place where the whole program plugs into the scenario runner.
class ProgramHost {
public:
    ProgramHost() = default;
    ProgramHost(const ProgramHost&) = delete;
    ProgramHost& operator=(const ProgramHost&) = delete;
    ~ProgramHost() { quit(); }

    // A fresh process's start: every process-wide value as at process start, then the
    // program's entry. The platform must be installed.
    void start();
    // The process ends: what it holds is released. Does nothing when it is not running.
    void quit();
    bool isRunning() const { return running_; }

    // The program's display manager while it runs; null otherwise.
    std::shared_ptr<DisplaysManager> displays() const;
    // The root view on screen while the program runs.
    const std::optional<ContentView>& rootView() const { return root_; }

private:
    bool running_ = false;
    platform::ui::OpenedWindow opened_;
    std::optional<ContentView> root_;
};

}  // namespace vantorel::sim
