#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::xdg {

// The user's folders as the XDG base-directory rules name them. A variable that is unset,
// empty or not an absolute path counts as unset and its default applies: ~/.config,
// ~/.cache, ~/.local/share, and /usr/local/share:/usr/share for the data folders.
struct XdgFolders {
    std::string home;  // "/" when none is known
    std::string configHome;
    std::string cacheHome;
    std::string dataHome;
    // The system's data folders, most important first (without dataHome).
    std::vector<std::string> dataDirs;
    // The system's configuration folders, most important first (without configHome).
    std::vector<std::string> configDirs;

    // A variable's value, absent when it is not set.
    using Environment = std::function<std::optional<std::string>(const std::string& name)>;
    // The folders this process's environment names (HOME, else the password entry, for ~).
    static XdgFolders fromEnvironment();
    static XdgFolders fromEnvironment(const Environment& environment);

    // This program's own folders and files.
    std::string programConfigFolder() const { return configHome + "/vantorel"; }
    std::string userDefaultsPath() const { return programConfigFolder() + "/defaults"; }
    std::string programCacheFolder() const { return cacheHome + "/vantorel"; }
    std::string autostartFolder() const { return configHome + "/autostart"; }
};

// The entries of a colon-separated list ($PATH, $XDG_DATA_DIRS, $XDG_CURRENT_DESKTOP, ...),
// empty ones included.
std::vector<std::string> colonList(const std::string& list);

}  // namespace platform::xdg
