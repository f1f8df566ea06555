#include "platform/xdg/xdg_opening.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

#include "platform/base/output.h"
#include "platform/xdg/process_launcher.h"
#include "platform/xdg/xdg_folders.h"

namespace platform::xdg {

namespace {

bool isExecutableFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// A scheme is a letter followed by letters, digits, "+", "-" or ".", ended by ":".
bool hasScheme(const std::string& url) {
    const auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
        return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

// Starts the command and logs why, if it fails now or later.
bool startLogged(const std::vector<std::string>& argv, const std::string& task) {
    std::string command;
    for (const auto& word : argv) command += (command.empty() ? "" : " ") + word;
    auto error = ProcessLauncher::start(argv, [command](const ProcessLauncher::Exit& exit) {
        if (!exit.succeeded) logError("vantorel: '" + command + "' " + exit.failure);
    });
    if (!error) return true;
    logError("vantorel: could not " + task + ": " + *error);
    return false;
}

}  // namespace

std::optional<std::string> findProgram(const std::string& name) {
    if (name.empty()) return std::nullopt;
    if (name.find('/') != std::string::npos) {
        if (name[0] == '/' && isExecutableFile(name)) return name;
        return std::nullopt;
    }
    const char* path = std::getenv("PATH");
    for (const auto& dir : colonList(path ? path : "/usr/local/bin:/usr/bin:/bin")) {
        // Only absolute folders: a relative one would depend on where the program was started.
        if (dir.empty() || dir[0] != '/') continue;
        const std::string candidate = dir + "/" + name;
        if (isExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

bool XdgOpening::openURL(const std::string& url) {
    // xdg-open reads a leading "-" as an option of its own, and an address always starts
    // with its scheme, so nothing but an address reaches it.
    if (!hasScheme(url)) {
        logError("vantorel: cannot open '" + url + "': it is not an address");
        return false;
    }
    return startLogged({"xdg-open", url}, "open '" + url + "'");
}

std::optional<std::string> XdgOpening::urlForApplication(const std::string& bundleIdentifier) const {
    if (bundleIdentifier != kTerminalIdentifier) return std::nullopt;
    if (auto terminal = findProgram("x-terminal-emulator")) return terminal;
    if (const char* named = std::getenv("TERMINAL")) return findProgram(named);
    return std::nullopt;
}

void XdgOpening::openApplication(const std::string& url) { startLogged({url}, "open '" + url + "'"); }

}  // namespace platform::xdg
