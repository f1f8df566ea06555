/*
 * Tests where the program finds itself and its files. programPath is checked against
 * /proc/self/exe, and findResources against an installed prefix, a build folder and an explicit
 * fallback. A Bundle is built from a resources folder or from none. Last, the desktop component is
 * really installed with cmake and checked against the system's hicolor icon theme index, and that
 * test skips when the theme is not installed.
 */
#include "platform/xdg/xdg_installation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <set>

#include "platform/imaging/image_file.h"
#include "platform/xdg/xdg_desktop_entries.h"
#include "tests/platform/xdg/xdg_test_support.h"

namespace platform::xdg {
namespace {

using namespace testing_support;

TEST(XdgInstallation, TheProgramPathIsTheRunningProgramsFile) {
    const auto path = XdgInstallation::programPath();
    ASSERT_TRUE(path);
    // vantorel_tests is this test binary, so the path must name the running executable.
    EXPECT_EQ(fs::path(*path).filename(), "vantorel_tests");
    EXPECT_TRUE(fs::equivalent(*path, "/proc/self/exe"));
}

// A program in prefix/bin is expected to look in prefix/share/vantorel/resources, and one
// elsewhere in a resources folder beside it; the fallback is returned only when it exists.
TEST(XdgInstallation, TheResourcesAreFoundBesideTheInstalledOrTheBuiltProgram) {
    TempFolder tmp;
    fs::create_directories(tmp / "prefix/bin");
    fs::create_directories(tmp / "prefix/share/vantorel/resources");
    fs::create_directories(tmp / "build/resources");
    fs::create_directories(tmp / "source/resources");
    EXPECT_EQ(XdgInstallation::findResources(tmp / "prefix/bin/vantorel"),
              tmp / "prefix/share/vantorel/resources");
    EXPECT_EQ(XdgInstallation::findResources(tmp / "build/vantorel"), tmp / "build/resources");
    // Neither: the fallback, when it exists.
    EXPECT_EQ(XdgInstallation::findResources(tmp / "elsewhere/vantorel", tmp / "source/resources"),
              tmp / "source/resources");
    EXPECT_EQ(XdgInstallation::findResources(tmp / "elsewhere/vantorel", tmp / "missing"), std::nullopt);
    EXPECT_EQ(XdgInstallation::findResources(tmp / "elsewhere/vantorel"), std::nullopt);
}

// An empty resources folder must not mean the current folder: with the current folder holding
// wallpaper.jpeg, the lookup still finds nothing.
TEST(XdgInstallation, ABundleWithoutResourcesFindsNoneEvenInTheCurrentFolder) {
    TempFolder tmp;
    writeFile(tmp / "res/wallpaper.jpeg", "x");
    const Bundle found = XdgInstallation::bundle("/usr/bin/vantorel", tmp / "res", "1.2", "7");
    EXPECT_EQ(found.pathForResource("wallpaper", "jpeg"), tmp / "res/wallpaper.jpeg");
    EXPECT_EQ(found.bundleIdentifier(), "org.pellworth.Vantorel");
    EXPECT_EQ(found.infoDictionary().at("CFBundleShortVersionString"), Value(std::string("1.2")));
    EXPECT_EQ(found.infoDictionary().at("CFBundleExecutable"), Value(std::string("vantorel")));

    const fs::path before = fs::current_path();
    // The current folder is restored right after the lookup, so no later step runs inside tmp.
    fs::current_path(tmp / "res");
    const Bundle none = XdgInstallation::bundle("/usr/bin/vantorel", "", "1.2", "7");
    const auto looked = none.pathForResource("wallpaper", "jpeg");
    fs::current_path(before);
    EXPECT_EQ(looked, std::nullopt);
}

// An icon theme's index: its sections' keys, and the folders it lists.
struct ThemeIndex {
    std::map<std::string, std::map<std::string, std::string>> sections;
    std::set<std::string> directories;
};

// A "[name]" line starts a section, and each later key=value line goes under it, split at its
// first '='; lines before any header fall under the empty name. Directories is then split at
// commas.
ThemeIndex readThemeIndex(const fs::path& file) {
    ThemeIndex index;
    std::istringstream lines(readFile(file));
    std::string line, section;
    while (std::getline(lines, line)) {
        if (line.starts_with('[') && line.ends_with(']')) {
            section = line.substr(1, line.size() - 2);
        } else if (const auto eq = line.find('='); eq != std::string::npos) {
            index.sections[section][line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    std::istringstream listed(index.sections["Icon Theme"]["Directories"]);
    for (std::string folder; std::getline(listed, folder, ',');) index.directories.insert(folder);
    return index;
}

TEST(XdgInstallation, TheInstalledIconLiesWhereTheIconThemeLooksForAPictureOfItsSize) {
    const fs::path hicolorIndex = "/usr/share/icons/hicolor/index.theme";
    if (!fs::is_regular_file(hicolorIndex)) GTEST_SKIP() << "no hicolor icon theme installed";
    const ThemeIndex index = readThemeIndex(hicolorIndex);
    ASSERT_FALSE(index.directories.empty());

    TempFolder prefix;
    // Installs only the desktop component into a fresh prefix with the build's own cmake, each
    // path single-quoted for the shell.
    const std::string install = std::string("'") + VANTOREL_CMAKE + "' --install '" + VANTOREL_BUILD_DIR +
                                "' --component desktop --prefix '" + prefix.path().string() + "' >/dev/null";
    ASSERT_EQ(std::system(install.c_str()), 0) << install;

    // The desktop entry names the icon; every picture of that name in the theme lies in a
    // folder the index lists, and is of that folder's size.
    const auto entry =
        DesktopEntries::parse("vantorel", readFile(prefix.path() / "share/applications/vantorel.desktop"));
    ASSERT_TRUE(entry);
    ASSERT_FALSE(entry->icon.empty());
    const fs::path theme = prefix.path() / "share/icons/hicolor";
    int pictures = 0;
    for (const auto& file : fs::recursive_directory_iterator(theme)) {
        if (!file.is_regular_file() || file.path().filename() != entry->icon + ".png") continue;
        ++pictures;
        const std::string folder = fs::relative(file.path().parent_path(), theme).string();
        // The folder is taken relative to the theme root, the form the index's Directories entries
        // use.
        ASSERT_TRUE(index.directories.count(folder)) << folder << " is not a folder of the hicolor theme";
        const auto& keys = index.sections.at(folder);
        // Scale defaults to 1; Size 48 with Scale 2 expects a picture 96 pixels square.
        const int scale = keys.count("Scale") ? std::atoi(keys.at("Scale").c_str()) : 1;
        const int size = std::atoi(keys.at("Size").c_str()) * scale;
        const ImageRef picture = readImage(file.path());
        ASSERT_TRUE(picture) << file.path();
        EXPECT_EQ(picture->width(), size) << folder;
        EXPECT_EQ(picture->height(), size) << folder;
    }
    EXPECT_GT(pictures, 0) << "no " << entry->icon << ".png installed under " << theme;

    // And the program's own lookup of an entry's icon finds it there.
    const DesktopEntries installed({prefix.path() / "share"});
    EXPECT_TRUE(installed.loadIcon(entry->icon));
}

}  // namespace
}  // namespace platform::xdg
