// The login-item help for older systems: the application's path as it stands in the
// AppleScript line, the line itself, and the opening of Terminal.

#include "src/config/login_items.h"

#include <gtest/gtest.h>

#include "tests/support/two_screen_desktop.h"

namespace vantorel::testing {
namespace {

class LoginItemsTest : public TwoScreenDesktop {
protected:
    void bundleAt(const std::string& path) {
        const platform::Bundle& b = sim.bundle();
        sim.bundle() =
            platform::Bundle(path, b.bundleIdentifier(), b.infoDictionary(), b.resourcesDirectory());
    }
};

struct PathCase {
    std::string bundlePath;
    std::string appPath;
};

class LoginItemPathTest : public LoginItemsTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(LoginItemPathTest, ThePathIsTheBundlesAddressWithoutSchemeAndTrailingSlash) {
    bundleAt(GetParam().bundlePath);
    EXPECT_EQ(LoginItems::loginItemAppPath(), GetParam().appPath);
}

// Quotes, backslashes and every other character that could end the AppleScript text or
// the shell's quoting are percent-encoded, never passed through.
INSTANTIATE_TEST_SUITE_P(
    Paths, LoginItemPathTest,
    ::testing::Values(PathCase{"/Applications/Vantorel.app", "/Applications/Vantorel.app"},
                      PathCase{"/Applications/My Tools/Vantorel.app",
                               "/Applications/My%20Tools/Vantorel.app"},
                      PathCase{"/Users/o'neil/Vantorel.app", "/Users/o%27neil/Vantorel.app"},
                      PathCase{"/tmp/a\"b\\c;$(x)`y`.app", "/tmp/a%22b%5Cc%3B%24%28x%29%60y%60.app"},
                      PathCase{"/Applications/Vantorel.app/", "/Applications/Vantorel.app"},
                      PathCase{"", ""}));

TEST_F(LoginItemsTest, TheScriptLineAddsAVisibleLoginItemWithThePath) {
    bundleAt("/Applications/My Tools/Vantorel.app");
    EXPECT_EQ(LoginItems::AddToLogin(),
              "tell application \"System Events\" to make login item at end with properties "
              "{name: \"Vantorel\",path:\"/Applications/My%20Tools/Vantorel.app\", hidden:false}");
}

TEST_F(LoginItemsTest, TerminalIsOpenedWithoutDocuments) {
    LoginItems::openTerminal();
    EXPECT_EQ(desktop.openedApplications(),
              std::vector<std::string>{"/System/Applications/Utilities/Terminal.app"});
    EXPECT_TRUE(desktop.openedURLs().empty());
}

}  // namespace
}  // namespace vantorel::testing
