/*
 * Checks how the simulated desktop composes screen images: each screen is first filled with its
 * desktop picture, then the visible windows of the current Space are painted as solid colours at
 * the screen's backing scale, with front-most windows on top. composeDesktop joins every screen
 * into one image at the largest scale. Window bounds are given in window-list space: points, y
 * down, from the primary screen's top-left corner.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/imaging/png_codec.h"
#include "tests/support/two_screen_desktop.h"

namespace vantorel::testing {
namespace {

using platform::Rgba8;
using platform::sim::DesktopPicture;
using platform::sim::Rgb;
using platform::sim::SimDesktop;
using platform::sim::WindowSetup;

constexpr Rgba8 kRed{200, 0, 0, 255};
constexpr Rgba8 kBlue{0, 0, 200, 255};

class ComposeTest : public TwoScreenDesktop {
protected:
    ComposeTest() {
        desktop.setSpaces(2, 1);
        desktop.launchApp({.pid = 501, .name = "Finder"});
    }
    void open(std::uint32_t id, platform::Rect bounds, Rgb color, std::optional<int> space = std::nullopt,
              bool offscreen = false) {
        ASSERT_TRUE(desktop.openWindow(WindowSetup{
            .id = id, .pid = 501, .bounds = bounds, .space = space, .color = color, .offscreen = offscreen}));
    }
};

TEST_F(ComposeTest, WindowsAreFilledAtTheBackingScaleFrontMostOnTop) {
    open(1, {100, 100, 200, 100}, {200, 0, 0});
    open(2, {250, 120, 100, 50}, {0, 0, 200});  // in front, overlapping window 1's right part
    const auto image = desktop.composeScreen(1);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 2880);
    EXPECT_EQ(image->height(), 1800);
    EXPECT_EQ(image->pixel(0, 0), SimDesktop::kNeutralGrey);
    // Window 1 spans points x 100..300 and y 100..200, so at scale 2 its pixels run 200..599
    // across and 200..399 down, and the pixels just outside are grey.
    EXPECT_EQ(image->pixel(200, 200), kRed);  // window 1's top-left pixel at scale 2
    EXPECT_EQ(image->pixel(199, 200), SimDesktop::kNeutralGrey);
    EXPECT_EQ(image->pixel(599, 399), kRed);  // its last pixel
    EXPECT_EQ(image->pixel(600, 399), SimDesktop::kNeutralGrey);
    // Window 2 covers pixels 500..699 by 240..339, so column 520 is where both windows overlap,
    // and the later, front window wins there.
    EXPECT_EQ(image->pixel(520, 260), kBlue);  // where window 2 covers window 1
    EXPECT_EQ(image->pixel(650, 260), kBlue);
}

TEST_F(ComposeTest, OtherSpacesAndOffscreenWindowsAreNotShown) {
    open(1, {0, 0, 50, 50}, {200, 0, 0}, 2);
    open(2, {0, 0, 50, 50}, {0, 0, 200}, std::nullopt, true);
    const auto image = desktop.composeScreen(1);
    EXPECT_EQ(image->pixel(10, 10), SimDesktop::kNeutralGrey);
    desktop.switchSpace(2);
    EXPECT_EQ(desktop.composeScreen(1)->pixel(10, 10), kRed);
}

TEST_F(ComposeTest, TheSecondScreenShowsWindowsAtItsOwnPosition) {
    // Screen 2's top-left corner is at (1440, -180) in window-list space; its scale is 1.
    open(1, {1440, -180, 10, 10}, {200, 0, 0});
    const auto image = desktop.composeScreen(2);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 1920);
    EXPECT_EQ(image->height(), 1080);
    EXPECT_EQ(image->pixel(0, 0), kRed);
    EXPECT_EQ(image->pixel(9, 9), kRed);
    EXPECT_EQ(image->pixel(10, 10), SimDesktop::kNeutralGrey);
    // Screen 1 does not show it.
    EXPECT_EQ(desktop.composeScreen(1)->pixel(0, 0), SimDesktop::kNeutralGrey);
}

TEST_F(ComposeTest, DesktopPictures) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("vantorel-compose-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "green.png";
    const auto green = platform::Image::solid(16, 10, Rgba8{0, 160, 0, 255});
    ASSERT_TRUE(platform::writePng(*green, file));
    desktop.setDesktopPicture(1, {DesktopPicture::Kind::File, file.string()});
    desktop.setDesktopPicture(2, {DesktopPicture::Kind::Solid, ""});
    // The 16x10 picture fills the whole screen, so even the centre pixel (1440, 900 at scale 2) is
    // green. A Solid picture gives silver, and an Unreadable one falls back to neutral grey.
    EXPECT_EQ(desktop.composeScreen(1)->pixel(1440, 900), (Rgba8{0, 160, 0, 255}));
    EXPECT_EQ(desktop.composeScreen(2)->pixel(5, 5), SimDesktop::kSolidSilver);
    desktop.setDesktopPicture(1, {DesktopPicture::Kind::Unreadable, ""});
    EXPECT_EQ(desktop.composeScreen(1)->pixel(5, 5), SimDesktop::kNeutralGrey);
    std::filesystem::remove_all(dir);
}

TEST_F(ComposeTest, TheDesktopPictureHoldsEveryScreenAtTheLargestScale) {
    open(1, {1440, -180, 10, 10}, {200, 0, 0});
    const auto image = desktop.composeDesktop();
    ASSERT_TRUE(image);
    // Both screens span x 0..3360 and y -180..900 in window-list space, at scale 2.
    EXPECT_EQ(image->width(), 6720);
    // 1080 points of height at scale 2 give 2160 rows. Screen 2's top at y -180 becomes row 0 and
    // its left edge x 1440 becomes column 2880. Screen 1's top at y 0 becomes row 360, so rows
    // above it in screen 1's columns belong to no screen and stay opaque black.
    EXPECT_EQ(image->height(), 2160);
    EXPECT_EQ(image->pixel(2880, 0), kRed);                // screen 2's top-left, scaled up
    EXPECT_EQ(image->pixel(0, 0), (Rgba8{0, 0, 0, 255}));  // above screen 1: no screen
    EXPECT_EQ(image->pixel(0, 360), SimDesktop::kNeutralGrey);
}

}  // namespace
}  // namespace vantorel::testing
