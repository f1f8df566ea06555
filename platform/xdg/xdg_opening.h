#pragma once

#include <optional>
#include <string>

namespace platform::xdg {

// The workspace's opening of things on a freedesktop desktop: addresses go to `xdg-open`,
// which hands them to the user's preferred application, and the terminal is the desktop's
// `x-terminal-emulator`, else the program that $TERMINAL names. Programs are started
// without a shell (ProcessLauncher); a failure is written to the error log with its reason,
// also when it comes later, from a child that exits with an error.
class XdgOpening {
public:
    // The bundle identifier under which the program asks for the terminal.
    static constexpr const char* kTerminalIdentifier = "com.apple.Terminal";

    // Starts `xdg-open URL`. False (and the reason logged) when URL is no address (it needs a
    // scheme before a ":") or xdg-open could not be started.
    bool openURL(const std::string& url);
    // The terminal's program (an absolute path) for kTerminalIdentifier; absent for every other
    // identifier and when no terminal is installed.
    std::optional<std::string> urlForApplication(const std::string& bundleIdentifier) const;
    // Starts the program at this path with no arguments.
    void openApplication(const std::string& url);
};

// The absolute path of the executable program NAME: NAME itself when it holds a "/", else
// the first match in PATH. Absent when there is none.
std::optional<std::string> findProgram(const std::string& name);

}  // namespace platform::xdg
