// Where the real program's windows stand among the others: the strip above every other
// client's window also when no window manager stacks them, and never over the settings popup:
// the popup closes as the strip comes out and takes the focus.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/platform/x11/program_cards.h"

namespace {

using vantorel::testing::X11Session;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

template <class Tag>
class StackingTest : public vantorel::testing::X11ProgramTest<Tag> {
protected:
    using vantorel::testing::X11ProgramTest<Tag>::session;

    // Where a child of the root stands, counted from the bottom; -1 when it is none.
    long stackedAt(xcb_window_t w) {
        const auto children = this->childrenOf(this->root());
        const auto at = std::find(children.begin(), children.end(), w);
        return at == children.end() ? -1 : at - children.begin();
    }
    // The viewable child of the root of that WM_CLASS class, or none.
    xcb_window_t shownOfClass(const std::string& cls) {
        for (const xcb_window_t w : this->childrenOf(this->root())) {
            const auto names =
                platform::x11::readProperty(session().probe(), w, XCB_ATOM_WM_CLASS).bytes(XCB_ATOM_STRING);
            if (names && names->find(cls) != std::string::npos && this->viewable(w)) return w;
        }
        return XCB_WINDOW_NONE;
    }
    xcb_window_t shownTerminal(const std::string& cls, const std::string& colour,
                               const std::string& geometry) {
        this->start({"xterm", "-class", cls, "-name", cls, "-bg", colour, "-geometry", geometry});
        xcb_window_t w = XCB_WINDOW_NONE;
        EXPECT_TRUE(X11Session::waitFor([&] { return (w = shownOfClass(cls)) != XCB_WINDOW_NONE; })) << cls;
        return w;
    }
};

struct BareServer {
    static X11Session::Options options() {
        return X11Session::Options{.width = kWidth, .height = kHeight, .windowManager = false};
    }
};
using X11ProgramStackingBareTest = StackingTest<BareServer>;

// The window manager ends (it crashed) while the program runs: the clients it managed come
// back to the root above everything the program made. The strip still comes out above them,
// and stays above a client that is shown while it is out.
TEST_F(X11ProgramStackingBareTest, TheStripStandsAboveEveryClientOnceTheWindowManagerIsGone) {
    const pid_t windowManager = start({"openbox", "--sm-disable"});
    ASSERT_TRUE(X11Session::waitFor([&] {
        return !session().rootCardinals("_NET_SUPPORTING_WM_CHECK").empty();
    })) << "the window manager did not start";
    ASSERT_NO_FATAL_FAILURE(startRecordingProgram());
    const xcb_window_t red = session().waitForWindow(
        start({"xterm", "-class", "RedTerm", "-name", "RedTerm", "-bg", "red", "-geometry", "100x40+0+0"}));
    ASSERT_NE(red, XCB_WINDOW_NONE);
    ASSERT_TRUE(X11Session::waitFor([&] { return parentOf(red) != root(); })) << "the client was not framed";
    // The strip out and in once: its window is the one it comes out in again later.
    ASSERT_NE(pushLeftUntil([] { return true; }), XCB_WINDOW_NONE) << errors();
    ASSERT_TRUE(takeThePointerAwayUntilTheStripIsIn()) << "the strip stayed out";
    session().end(windowManager);
    ASSERT_TRUE(X11Session::waitFor([&] { return parentOf(red) == root() && viewable(red); }))
        << "the client did not come back to the root";
    const xcb_window_t overlay = pushLeftUntil([] { return true; });
    ASSERT_NE(overlay, XCB_WINDOW_NONE) << errors();
    EXPECT_TRUE(X11Session::waitFor([&] { return stackedAt(overlay) > stackedAt(red); }))
        << "the strip lies under a client's window";
    const xcb_window_t later = shownTerminal("BlueTerm", "blue", "100x40+0+200");
    ASSERT_NE(later, XCB_WINDOW_NONE);
    EXPECT_TRUE(X11Session::waitFor([&] { return stackedAt(overlay) > stackedAt(later); }))
        << "a client shown while the strip is out covers it";
}

struct TrayDesktop {
    static X11Session::Options options() {
        return X11Session::Options{
            .width = kWidth, .height = kHeight, .desktop = vantorel::testing::Desktop::OpenboxTrayer};
    }
};
class X11ProgramStackingTest : public vantorel::testing::CardsTest<StackingTest<TrayDesktop>> {
protected:
    void SetUp() override {
        CardsTest::SetUp();
        edge_ = vantorel::testing::Edge::Right;
    }
};

// The popup open at its tray icon (top right) and the strip pushed out of the right edge below
// it: the popup closes, as it does when the user turns to any other window, and is never left
// open under the strip.
TEST_F(X11ProgramStackingTest, ThePopupClosesWhenTheStripComesOutUnderIt) {
    ASSERT_NO_FATAL_FAILURE(startRecordingProgram());
    const xcb_window_t popup = openPopup();
    ASSERT_NE(popup, XCB_WINDOW_NONE) << "no popup: " << errors();
    // Down to the middle of the right edge, then a hand's push against it.
    const xcb_window_t overlay = pushUntil([] { return true; });
    ASSERT_NE(overlay, XCB_WINDOW_NONE) << "the strip did not come out: " << errors();
    EXPECT_TRUE(X11Session::waitFor([&] { return !viewable(popup); }, kProgramLimit))
        << "the popup stays open beside the strip, "
        << (stackedAt(popup) > stackedAt(overlay) ? "above it" : "under it");
}

}  // namespace
