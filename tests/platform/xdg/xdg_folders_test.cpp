/*
 * Tests how XdgFolders derives the XDG base folders from an injected variable lookup, so the real
 * environment is not read. Set variables name folders, while unset or non-absolute ones fall back
 * to defaults under HOME. List variables drop relative and empty entries, and a non-absolute HOME
 * gives way to the user's password entry.
 */
#include "platform/xdg/xdg_folders.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <map>

namespace platform::xdg {
namespace {

// variables is captured by value so the lookup stays valid after this call; a missing name reads
// as nullopt, while an empty value is present but not absolute.
XdgFolders foldersOf(std::map<std::string, std::string> variables) {
    return XdgFolders::fromEnvironment([variables](const std::string& name) -> std::optional<std::string> {
        const auto it = variables.find(name);
        if (it == variables.end()) return std::nullopt;
        return it->second;
    });
}

// "relative/share" and the empty entry between the two colons are dropped from XDG_DATA_DIRS, and
// the remaining order is kept.
TEST(XdgFolders, TheVariablesNameTheFoldersAndTheDefaultsFillTheRest) {
    const XdgFolders set = foldersOf({{"HOME", "/home/someone"},
                                      {"XDG_CONFIG_HOME", "/tmp/config here"},
                                      {"XDG_CACHE_HOME", "/var/cache/me"},
                                      {"XDG_DATA_HOME", "/data"},
                                      {"XDG_DATA_DIRS", "/opt/share:relative/share::/usr/share"},
                                      {"XDG_CONFIG_DIRS", "/etc/site:/etc/xdg"}});
    EXPECT_EQ(set.userDefaultsPath(), "/tmp/config here/vantorel/defaults");
    EXPECT_EQ(set.autostartFolder(), "/tmp/config here/autostart");
    EXPECT_EQ(set.programCacheFolder(), "/var/cache/me/vantorel");
    EXPECT_EQ(set.dataHome, "/data");
    // A relative or empty entry of a list is left out.
    EXPECT_EQ(set.dataDirs, (std::vector<std::string>{"/opt/share", "/usr/share"}));
    EXPECT_EQ(set.configDirs, (std::vector<std::string>{"/etc/site", "/etc/xdg"}));

    // With only HOME set, each folder takes its default under HOME, and the lists take the
    // standard default folders.
    const XdgFolders unset = foldersOf({{"HOME", "/home/someone"}});
    EXPECT_EQ(unset.userDefaultsPath(), "/home/someone/.config/vantorel/defaults");
    EXPECT_EQ(unset.cacheHome, "/home/someone/.cache");
    EXPECT_EQ(unset.dataHome, "/home/someone/.local/share");
    EXPECT_EQ(unset.dataDirs, (std::vector<std::string>{"/usr/local/share", "/usr/share"}));
    EXPECT_EQ(unset.configDirs, (std::vector<std::string>{"/etc/xdg"}));
}

TEST(XdgFolders, AValueThatIsNotAnAbsolutePathCountsAsUnset) {
    const XdgFolders f = foldersOf({{"HOME", "/home/someone"},
                                    {"XDG_CONFIG_HOME", "relative/path"},
                                    {"XDG_CACHE_HOME", ""},
                                    {"XDG_DATA_DIRS", "relative:also relative"}});
    EXPECT_EQ(f.configHome, "/home/someone/.config");
    EXPECT_EQ(f.cacheHome, "/home/someone/.cache");
    EXPECT_EQ(f.dataDirs, (std::vector<std::string>{"/usr/local/share", "/usr/share"}));
}

TEST(XdgFolders, WithoutHomeTheUsersEntryNamesTheHomeFolder) {
    // The expected home comes from the user entry for the real uid, the same record the fallback
    // is expected to use.
    const passwd* pw = ::getpwuid(::getuid());
    ASSERT_TRUE(pw && pw->pw_dir);
    const XdgFolders f = foldersOf({{"HOME", "not/absolute"}});
    EXPECT_EQ(f.home, pw->pw_dir);
    EXPECT_EQ(f.configHome, std::string(pw->pw_dir) + "/.config");
}

}  // namespace
}  // namespace platform::xdg
