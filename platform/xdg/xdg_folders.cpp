/*
 * Resolves the XDG base folders through a replaceable environment lookup, so tests need not touch
 * the real environment. Home is found first and each default is built under it. A variable is
 * taken only when it holds an absolute path.
 */
#include "platform/xdg/xdg_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace platform::xdg {

namespace {

bool isAbsolute(const std::optional<std::string>& value) {
    return value && !value->empty() && (*value)[0] == '/';
}

// HOME when it is absolute, else the password database's folder for the real user id when that is
// absolute, else "/".
std::string homeFolder(const XdgFolders::Environment& environment) {
    if (const auto home = environment("HOME"); isAbsolute(home)) return *home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        return pw->pw_dir;
    return "/";
}

std::string folder(const XdgFolders::Environment& environment, const char* variable,
                   const std::string& fallback) {
    const auto value = environment(variable);
    return isAbsolute(value) ? *value : fallback;
}

// A colon-separated list; entries that are not absolute paths are left out, and an empty
// result gives the defaults.
std::vector<std::string> folderList(const XdgFolders::Environment& environment, const char* variable,
                                    std::vector<std::string> defaults) {
    const auto value = environment(variable);
    if (!value) return defaults;
    std::vector<std::string> out;
    for (auto& entry : colonList(*value))
        if (!entry.empty() && entry[0] == '/') out.push_back(std::move(entry));
    // An unset variable, or one whose entries are all empty or relative, gives the defaults.
    return out.empty() ? defaults : out;
}

}  // namespace

// Splits on every colon and keeps empty pieces: "" gives one empty string, and "a::b" gives a, an
// empty string and b.
std::vector<std::string> colonList(const std::string& list) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = list.find(':', start);
        out.push_back(list.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return out;
        start = end + 1;
    }
}

XdgFolders XdgFolders::fromEnvironment() {
    return fromEnvironment([](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    });
}

XdgFolders XdgFolders::fromEnvironment(const Environment& environment) {
    const std::string home = homeFolder(environment);
    // A home of "/" adds nothing in front of the defaults, so they become "/.config" rather than
    // "//.config".
    const std::string base = home == "/" ? "" : home;
    XdgFolders f;
    f.home = home;
    f.configHome = folder(environment, "XDG_CONFIG_HOME", base + "/.config");
    f.cacheHome = folder(environment, "XDG_CACHE_HOME", base + "/.cache");
    f.dataHome = folder(environment, "XDG_DATA_HOME", base + "/.local/share");
    f.dataDirs = folderList(environment, "XDG_DATA_DIRS", {"/usr/local/share", "/usr/share"});
    f.configDirs = folderList(environment, "XDG_CONFIG_DIRS", {"/etc/xdg"});
    return f;
}

}  // namespace platform::xdg
