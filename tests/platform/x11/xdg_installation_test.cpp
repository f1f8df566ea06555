/*
 * Tests how XdgInstallation finds its files: the running program's path, checked against
 * /proc/self/exe, and the resource folder chosen from where the program lies. A program in a
 * prefix's bin uses that prefix's share resources, a built program uses a resources folder beside
 * it, and otherwise a fallback is used only if it exists. It also builds a Bundle from a program
 * path, a resource folder and version strings.
 */
#include "platform/x11/xdg_installation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/platform/x11/xdg_test_support.h"

namespace platform::x11 {
namespace {

using namespace testing_support;

TEST(XdgInstallation, TheProgramPathIsTheRunningProgramsFile) {
    const auto path = XdgInstallation::programPath();
    ASSERT_TRUE(path);
    EXPECT_EQ(fs::path(*path).filename(), "vantorel_tests");
    // fs::equivalent compares the files themselves, so a path that reaches the program through
    // links still passes.
    EXPECT_TRUE(fs::equivalent(*path, "/proc/self/exe"));
}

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
    // A fallback that does not exist gives nullopt, not the fallback path.
    EXPECT_EQ(XdgInstallation::findResources(tmp / "elsewhere/vantorel", tmp / "missing"), std::nullopt);
    EXPECT_EQ(XdgInstallation::findResources(tmp / "elsewhere/vantorel"), std::nullopt);
}

TEST(XdgInstallation, ABundleWithoutResourcesFindsNoneEvenInTheCurrentFolder) {
    TempFolder tmp;
    writeFile(tmp / "res/wallpaper.jpeg", "x");
    const Bundle found = XdgInstallation::bundle("/usr/bin/vantorel", tmp / "res", "1.2", "7");
    EXPECT_EQ(found.pathForResource("wallpaper", "jpeg"), tmp / "res/wallpaper.jpeg");
    EXPECT_EQ(found.bundleIdentifier(), "org.pellworth.Vantorel");
    EXPECT_EQ(found.infoDictionary().at("CFBundleShortVersionString"), Value(std::string("1.2")));
    EXPECT_EQ(found.infoDictionary().at("CFBundleExecutable"), Value(std::string("vantorel")));

    const fs::path before = fs::current_path();
    // Moves into the folder that holds the picture, to show that an empty resource folder does not
    // fall back to the current folder. The folder is restored before the check.
    fs::current_path(tmp / "res");
    const Bundle none = XdgInstallation::bundle("/usr/bin/vantorel", "", "1.2", "7");
    const auto looked = none.pathForResource("wallpaper", "jpeg");
    fs::current_path(before);
    EXPECT_EQ(looked, std::nullopt);
}

}  // namespace
}  // namespace platform::x11
