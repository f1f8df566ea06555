#include "platform/x11/desktop/x11_pointer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/desktop/x11_layout.h"
#include "platform/x11/desktop/x11_screen_list.h"
#include "tests/platform/x11/x11_suite.h"

namespace {

using platform::Point;
using platform::x11::PixelRect;
using platform::x11::X11Connection;
using platform::x11::X11Layout;
using platform::x11::X11Pointer;
using platform::x11::X11ScreenList;
using vantorel::testing::X11Session;

double below(double v) { return std::nextafter(v, -std::numeric_limits<double>::infinity()); }

// Two monitors as in the tests' desktop: 1440 x 900 (primary) and 1920 x 1080 to its right,
// both at the top of a 3360 x 1080 screen, so that a strip below the left one belongs to no
// monitor.
X11Layout twoMonitors(double scale = 1) {
    return X11Layout({PixelRect{0, 0, 1440, 900}, PixelRect{1440, 0, 1920, 1080}}, 0, scale);
}

TEST(X11PointerLayoutTest, EverySideThePointerCannotCrossReadsAsTouched) {
    const X11Layout layout = twoMonitors();
    const struct {
        int x, y;
        Point expected;
        const char* what;
    } cases[] = {
        {0, 450, Point{0, 450}, "left side of the primary"},
        {3359, 500, Point{below(3360), 400}, "right side of the right monitor"},
        {100, 0, Point{100, below(900)}, "top of the primary"},
        {2000, 0, Point{2000, below(900)}, "top of the right monitor"},
        {2000, 1079, Point{2000, -180}, "bottom of the right monitor"},
        {100, 899, Point{100, 0}, "bottom of the primary"},
        // Below the shorter monitor lies no monitor: the pointer reads as on its bottom.
        {100, 1000, Point{100, 0}, "the strip below the primary"},
        // Where two monitors meet the pointer crosses: no side is touched there.
        {1439, 500, Point{1439, 400}, "the primary's last column beside the right monitor"},
        {1440, 500, Point{1440, 400}, "the right monitor's first column"},
        {700, 450, Point{700, 450}, "inside"},
    };
    for (const auto& c : cases) {
        const Point p = layout.pointerToPoints(c.x, c.y);
        EXPECT_EQ(p, c.expected) << c.what << ": " << p.x << "," << p.y;
    }
}

// The reading of a touched side lies inside the monitor's frame, so the screen still
// contains the pointer, at every scale.
TEST(X11PointerLayoutTest, TouchedSidesStayInsideTheFrame) {
    for (const double scale : {1.0, 1.5, 2.0}) {
        const X11Layout layout = twoMonitors(scale);
        const auto right = layout.toPoints(layout.monitors()[1]);
        const auto left = layout.toPoints(layout.monitors()[0]);
        EXPECT_TRUE(right.contains(layout.pointerToPoints(3359, 0))) << scale;
        EXPECT_TRUE(right.contains(layout.pointerToPoints(3359, 1079))) << scale;
        EXPECT_TRUE(left.contains(layout.pointerToPoints(0, 0))) << scale;
        EXPECT_TRUE(left.contains(layout.pointerToPoints(0, 1079))) << scale;
        EXPECT_EQ(layout.pointerToPoints(3359, 500).x, below(right.maxX())) << scale;
        EXPECT_EQ(layout.pointerToPoints(0, 500).x, left.minX()) << scale;
    }
}

TEST(X11PointerLayoutTest, WarpTargetsAreRootPixelsInsideAMonitor) {
    const X11Layout layout = twoMonitors(2);
    EXPECT_EQ(layout.warpTarget(Point{50, 100}), (std::pair{100, 200}));
    EXPECT_EQ(layout.warpTarget(Point{-10, 100}), (std::pair{0, 200}));
    // Below the primary: onto its last row.
    EXPECT_EQ(layout.warpTarget(Point{100, 500}), (std::pair{200, 899}));
    // Far below both: the right monitor reaches lower, so its bottom-left corner is nearest.
    EXPECT_EQ(layout.warpTarget(Point{std::nan(""), 1e300}), (std::pair{1440, 1079}));
}

class X11PointerTest : public vantorel::testing::X11Suite<X11PointerTest> {
protected:
    static void SetUpTestSuite() {
        X11Suite::SetUpTestSuite();
        if (!session_) return;
        session().run({"xrandr", "--setmonitor", "left", "1440/380x900/240+0+0", "screen"});
        session().run({"xrandr", "--setmonitor", "right", "1920/510x1080/290+1440+0", "none"});
    }
    void SetUp() override {
        X11Suite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        connection = std::make_unique<X11Connection>(session().display().c_str());
        screens = std::make_unique<X11ScreenList>(*connection);
        pointer = std::make_unique<X11Pointer>(*connection, *screens);
    }
    // Moves the pointer with another client, as a hand does, and waits until the server has it.
    Point moveTo(int x, int y) {
        EXPECT_TRUE(session().run({"xdotool", "mousemove", "--", std::to_string(x), std::to_string(y)}));
        return pointer->location();
    }

    std::unique_ptr<X11Connection> connection;
    std::unique_ptr<X11ScreenList> screens;
    std::unique_ptr<X11Pointer> pointer;
};

TEST_F(X11PointerTest, APointerPushedPastEachSideReadsAsTouchingIt) {
    EXPECT_EQ(moveTo(-500, 450), (Point{0, 450}));
    EXPECT_EQ(moveTo(5000, 500), (Point{below(3360), 400}));
    EXPECT_EQ(moveTo(2000, -500), (Point{2000, below(900)}));
    EXPECT_EQ(moveTo(2000, 5000), (Point{2000, -180}));
    EXPECT_EQ(moveTo(100, 5000), (Point{100, 0}));
}

// A push of many small relative moves, as a hand makes it, ends touching the right side.
TEST_F(X11PointerTest, AHandsPushStopsOnTheRightSide) {
    moveTo(3000, 500);
    std::vector<std::string> push{"xdotool"};
    for (int i = 0; i < 8; ++i) push.insert(push.end(), {"mousemove_relative", "--", "60", "0"});
    ASSERT_TRUE(session().run(push));
    EXPECT_EQ(pointer->location(), (Point{below(3360), 400}));
}

TEST_F(X11PointerTest, AWarpPutsThePointerWhereTheTopLeftPointSays) {
    pointer->warp(Point{2000, 300});
    // The server has the warp once a round trip of ours returns.
    EXPECT_EQ(pointer->location(), (Point{2000, 600}));
    const auto where = session().run({"xdotool", "getmouselocation", "--shell"});
    ASSERT_TRUE(where);
    EXPECT_NE(where->find("X=2000\nY=300\n"), std::string::npos) << *where;
}

// The program works a warp out from the location it read; a move the hand made since is kept,
// not undone (as it would be by putting the pointer on the target).
TEST_F(X11PointerTest, AWarpKeepsAMoveMadeSinceTheLastRead) {
    ASSERT_EQ(moveTo(2000, 300), (Point{2000, 600}));
    ASSERT_TRUE(session().run({"xdotool", "mousemove", "2300", "350"}));
    pointer->warp(Point{2010, 305});
    EXPECT_EQ(pointer->location(), (Point{2310, 545}));
    // Two warps in a row add up.
    pointer->warp(Point{2320, 355});
    pointer->warp(Point{2330, 365});
    EXPECT_EQ(pointer->location(), (Point{2330, 535}));
}

TEST_F(X11PointerTest, HidesAndShowsBalance) {
    pointer->hideCursor();
    pointer->hideCursor();
    pointer->showCursor();
    EXPECT_EQ(pointer->hiddenCount(), 1);
    pointer->showCursor();
    pointer->showCursor();
    EXPECT_EQ(pointer->hiddenCount(), 0);
    // Nothing the server refused ended the connection.
    EXPECT_FALSE(pointer->location() == (Point{-1, -1}));
    EXPECT_TRUE(connection->checkConnection());
}

}  // namespace
