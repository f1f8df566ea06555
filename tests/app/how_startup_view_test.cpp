// The open-at-login instructions: the Terminal command they offer, and the copy button,
// which copies what the field holds then and opens Terminal.

#include "src/app/how_startup_view.h"

#include <gtest/gtest.h>

#include "platform/sim/sim_panel_user.h"
#include "src/windowkit/quillon_panel.h"
#include "tests/support/two_screen_desktop.h"

namespace vantorel::testing {
namespace {

// Each open builds a fresh HowStartupView in its own panel and makes it front and key, so the
// simulated user can type and press in it.
class HowStartupViewTest : public TwoScreenDesktop {
protected:
    void open() {
        panel = QuillonPanel<HowStartupView>::make(std::make_shared<HowStartupView>());
        panel->orderFront();
        panel->makeKeyWindow();
    }
    std::shared_ptr<platform::Panel> panel;
    platform::sim::SimPanelUser user{*platform::current().windows};
};

// Swapping in a bundle whose path holds a space shows that space percent-encoded in the command,
// which wraps its script in single quotes.
TEST_F(HowStartupViewTest, TheCommandRunsTheScriptInSingleQuotesWithTheEncodedPath) {
    const platform::Bundle& b = sim.bundle();
    sim.bundle() = platform::Bundle("/Applications/Menu Tools/Vantorel.app", b.bundleIdentifier(),
                                    b.infoDictionary(), b.resourcesDirectory());
    EXPECT_EQ(HowStartupView().addToLoginItems.get(),
              "osascript -e 'tell application \"System Events\" to make login item at end with properties "
              "{name: \"Vantorel\",path:\"/Applications/Menu%20Tools/Vantorel.app\", hidden:false}'");
}

// The pasteboard starts with other text, so the check proves the copy overwrites it. Running idle
// after typing lets the edit reach the view before the button reads the field.
TEST_F(HowStartupViewTest, TheCopyButtonCopiesOnlyTheEditedTextAndOpensTerminal) {
    sim.pasteboard().setString("something else");
    open();
    ASSERT_EQ(user.type("Terminal command", "echo edited"), "");
    loop().runUntilIdle();
    ASSERT_EQ(user.press("Copy to clipboard and open terminal"), "");
    EXPECT_EQ(sim.pasteboard().string(), std::optional<std::string>("echo edited"));
    EXPECT_EQ(desktop.openedApplications(),
              std::vector<std::string>{"/System/Applications/Utilities/Terminal.app"});
}

// Closing and reopening builds a new view, so the earlier edit is gone and the copy yields
// terminalCommand() unchanged.
TEST_F(HowStartupViewTest, EachOpeningStartsFromTheCommandAsBuilt) {
    open();
    ASSERT_EQ(user.type("Terminal command", "echo edited"), "");
    panel->close();
    open();
    ASSERT_EQ(user.press("Copy to clipboard and open terminal"), "");
    EXPECT_EQ(sim.pasteboard().string(), std::optional<std::string>(HowStartupView::terminalCommand()));
}

}  // namespace
}  // namespace vantorel::testing
