#pragma once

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

private:
    bool running_ = false;
};

}  // namespace vantorel::sim
