/*
 * Tests describeDisplayField, which looks up a display record's field by its exact name and
 * returns it as text, or no value for a name it does not know. The expected strings show the
 * formats: short decimals, true/false, comma-joined arrays, rects and points, quoted strings, and
 * "none" for an empty optional or a null pointer. Nested fields use a dotted path such as
 * alongLine.aboveBy.
 */
#include "src/engine/display_fields.h"

#include <gtest/gtest.h>

#include "platform/sim/sim_running_application.h"
#include "tests/engine/engine_fixture.h"

namespace vantorel::testing_engine {
namespace {

using platform::Rect;

class DisplayFieldsTest : public EngineFixture {};

TEST_F(DisplayFieldsTest, RendersFieldsByName) {
    screen(2, Rect{-1000, 0, 1000, 800});
    start();
    const auto d = display(2);
    d->aboveBy = 0.5;
    d->aboveByPixels = 262.5;
    d->side = 0;
    d->activateSide[1] = false;
    // The front app is described by the number it was launched with, 42, not by its name.
    d->curFrontApp = desktop.launchApp(platform::sim::AppSetup{42, "Editor", std::nullopt, std::nullopt});
    d->scDisplay = CaptureDisplay{2};
    d->curDesktopUrl = std::nullopt;
    d->alongLine->aboveBy = 12.25;

    // frame keeps the screen's global origin of -1000 while sizeFrame starts at 0,0. In
    // activateSide only index 1 was changed, so the other entries show their defaults.
    const std::vector<std::pair<const char*, const char*>> expected{
        {"aboveBy", "0.5"},
        {"aboveByPixels", "262.5"},
        {"side", "0"},
        {"sideToClose", "-1"},
        {"windowHidden", "false"},
        {"currentSpaceId", "-1"},
        {"isFullscreen", "false"},
        {"disable", "false"},
        {"activateSide", "true,false,true,false"},
        {"frame", "-1000,0,1000,800"},
        {"sizeFrame", "0,0,1000,800"},
        {"scale", "2"},
        {"scarfWeight", "0.01"},
        {"mouseScarf", "0,0"},
        {"curFrontApp", "42"},
        {"scDisplay", "2"},
        {"curDesktopUrl", "none"},
        {"lowerTitle", "\"vantorel\""},
        {"alongLine.aboveBy", "12.25"},
        {"displayID", "2"},
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(describeDisplayField(*d, name), value) << name;
    // display(2) returns the same record as d, so the nullopt set above is seen through a fresh
    // lookup too.
    EXPECT_EQ(describeDisplayField(*display(2), "curDesktopUrl"), "none");
    d->curDesktopUrl = "zero";
    EXPECT_EQ(describeDisplayField(*d, "curDesktopUrl"), "\"zero\"");
    d->curFrontApp = nullptr;
    d->scDisplay.reset();
    EXPECT_EQ(describeDisplayField(*d, "curFrontApp"), "none");
    EXPECT_EQ(describeDisplayField(*d, "scDisplay"), "none");
}

TEST_F(DisplayFieldsTest, UnknownNamesHaveNoValue) {
    screen(1, Rect{0, 0, 1000, 800});
    start();
    // Matching is exact and case-sensitive, so a trailing space or a capital letter gives no
    // value. The bare object name alongLine has no value either; only its dotted fields do.
    for (const char* name : {"", "goToSpace", "AboveBy", "aboveBy ", "alongLine"})
        EXPECT_FALSE(describeDisplayField(*display(1), name)) << name;
}

}  // namespace
}  // namespace vantorel::testing_engine
