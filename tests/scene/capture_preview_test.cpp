/*
 * Tests CapturePreview on a simulated desktop with two screens of different scale. The tests cover
 * how it sizes the screen plane and content layer per display, and how the camera slides per side.
 * They also cover which captured frames get shown, the periodic scene rebuild, and the rendered
 * snapshot. updateDisplay switches the current display at once but builds the new scene only when
 * the idle queue runs, so show calls runIdle before a test looks at the scene.
 */
#include "src/scene/capture_preview.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/engine_fixture.h"

namespace vantorel::testing_engine {
namespace {

using platform::Rect;
using platform::Vector3;

// The preview on a simulated desktop: screen 1 of 2560 x 1440 points at scale 2 and
// screen 2 of 1920 x 1200 points at scale 1, both known to the display manager.
class CapturePreviewTest : public EngineFixture {
protected:
    void SetUp() override {
        screen(1, Rect{0, 0, 2560, 1440}, 2);
        screen(2, Rect{2560, 0, 1920, 1200}, 1);
        start();
        // The mouse timer is stopped so that only the timers a test runs change the state. runIdle
        // lets the work that start queued finish before the preview is taken.
        manager->timerMouse->invalidate();
        runIdle();
        preview = recorder->capturePreview();
    }

    void show(std::uint32_t id) {
        preview.updateDisplay(display(id));
        runIdle();
    }

    // The "status" attachment lets a test see whether the preview later strips a surface's
    // attachments.
    static CapturedFrame frameOf(platform::Rgba8 color) {
        CapturedFrame f;
        f.surface = std::make_shared<platform::Surface>(platform::Image::solid(8, 8, color));
        f.surface->setAttachment("status", platform::Value(1.0));
        return f;
    }

    CapturePreview preview;
};

// The plane is one unit high and as wide as the display's points width over its height. The
// content layer is sized in pixels: screen 1 at scale 2 gives 5120 x 2880, and screen 2 at scale 1
// gives 1920 x 1200.
TEST_F(CapturePreviewTest, TheScreenPlaneHasTheDisplaysAspectAndOneUnitOfHeight) {
    struct Case {
        std::uint32_t id;
        double width;
        double layerWidth, layerHeight;
    };
    for (const Case c : {Case{1, 2560.0 / 1440, 5120, 2880}, Case{2, 1920.0 / 1200, 1920, 1200}}) {
        show(c.id);
        const auto& plane = preview.captureView->planeScreen;
        ASSERT_TRUE(plane);
        EXPECT_NEAR(plane->geometry->width, c.width, 1e-12) << c.id;
        EXPECT_EQ(plane->geometry->height, 1) << c.id;
        EXPECT_EQ(preview.contentLayer()->frame, (Rect{0, 0, c.layerWidth, c.layerHeight})) << c.id;
        EXPECT_EQ(preview.contentLayer()->contentsGravity, platform::ContentsGravity::ResizeAspect);
        EXPECT_EQ(preview.captureView->frame, display(c.id)->sizeFrame) << c.id;
        EXPECT_EQ(preview.captureView->planeScreen->geometry->firstMaterial()->diffuse.layer(),
                  preview.contentLayer());
    }
}

TEST_F(CapturePreviewTest, TheDisplayChangeIsImmediateAndItsSetUpIsQueued) {
    const auto sceneBefore = preview.captureView->scene;
    // Before runIdle only the display pointers and the log line change; the scene is swapped when
    // the queued setup runs.
    preview.updateDisplay(display(2));
    EXPECT_EQ(preview.curDisplay(), display(2));
    EXPECT_EQ(preview.captureView->curDisplay, display(2));
    EXPECT_EQ(preview.captureView->scene, sceneBefore);
    EXPECT_EQ(lines().back(), "CaptureMetalPreview: current display updated");
    runIdle();
    EXPECT_NE(preview.captureView->scene, sceneBefore);
    EXPECT_EQ(lines().back(), "display setted");
}

TEST_F(CapturePreviewTest, TwoQuickDisplayChangesLeaveTheSecondLayerOnThePlane) {
    preview.updateDisplay(display(1));
    preview.updateDisplay(display(2));
    // Both queued setups run in order, so the layer of the second display, 1920 x 1200, ends up on
    // the plane.
    runIdle();
    EXPECT_EQ(linesStartingWith("display setted").size(), 2u);
    EXPECT_EQ(preview.captureView->captureLayer, preview.contentLayer());
    EXPECT_EQ(preview.contentLayer()->frame, (Rect{0, 0, 1920, 1200}));
    preview.updateFrame(frameOf({1, 2, 3, 255}));  // no side: frame 1 is skipped
    // Five frames are sent in all. With no side only every fifth frame is shown, so contents are
    // set after the last one.
    for (int i = 0; i < 4; ++i) preview.updateFrame(frameOf({1, 2, 3, 255}));
    EXPECT_TRUE(preview.contentLayer()->contents);
}

TEST_F(CapturePreviewTest, CameraSlidesPerSide) {
    struct Case {
        int side;
        double points;
        Vector3 expected;
    };
    show(2);  // 1200 points high
    const double z = 7.15;
    // A slide is points divided by the display's height in points, so 120 of 1200 points is 0.1
    // units. Sides 0 and 1 move x down and up, and sides 2 and 3 move y down and up. Side -1 acts
    // like side 0, and zero points leaves the camera centred.
    const std::vector<Case> cases = {
        {0, 120, {-0.1, 0, z}},  {1, 120, {0.1, 0, z}}, {2, 120, {0, -0.1, z}}, {3, 120, {0, 0.1, z}},
        {-1, 120, {-0.1, 0, z}}, {1, 0, {0, 0, z}},     {2, 0, {0, 0, z}},
    };
    for (const auto& c : cases) {
        // Moving to side 3 first shows that each call replaces the position instead of adding to
        // it.
        preview.moveCamera(3, 600);  // somewhere else first
        preview.moveCamera(c.side, c.points);
        const auto at = preview.cameraPosition();
        ASSERT_TRUE(at);
        EXPECT_NEAR(at->x, c.expected.x, 1e-12) << c.side << " " << c.points;
        EXPECT_NEAR(at->y, c.expected.y, 1e-12) << c.side << " " << c.points;
        EXPECT_EQ(at->z, z);
    }
    show(1);  // 1440 points high; a new scene puts the camera back
    EXPECT_EQ(preview.cameraPosition(), (Vector3{0, 0, z}));
    preview.moveCamera(0, 300);
    // After the new scene the height is 1440, so 300 points is 300/1440 units.
    EXPECT_NEAR(preview.cameraPosition()->x, -300.0 / 1440, 1e-12);
}

TEST_F(CapturePreviewTest, BeforeAnyDisplayTheSlideUsesTheMainScreensHeight) {
    // With no display chosen, screenHeight falls back to 1440, the height of screen 1, so 144
    // points gives 0.1.
    preview.moveCamera(1, 144);
    EXPECT_NEAR(preview.cameraPosition()->x, 144.0 / 1440, 1e-12);
    EXPECT_EQ(preview.captureView->screenHeight(), 1440);
}

TEST_F(CapturePreviewTest, WithoutASideOnlyEveryFifthFrameIsShownAndTheOldSurfaceLosesItsAttachments) {
    show(1);
    display(1)->side = -1;
    std::vector<CapturedFrame> frames;
    std::vector<bool> shown;
    // The frame count starts at 1 and carries across calls, so with side -1 only counts 5 and 10
    // are shown. When frame 10 replaces frame 5, frame 5's surface loses its attachments.
    for (int i = 1; i <= 11; ++i) {
        frames.push_back(frameOf({std::uint8_t(i), 0, 0, 255}));
        preview.updateFrame(frames.back());
        shown.push_back(preview.curFrame() && preview.curFrame()->surface == frames.back().surface);
    }
    EXPECT_EQ(shown,
              (std::vector<bool>{false, false, false, false, true, false, false, false, false, true, false}));
    EXPECT_EQ(preview.contentLayer()->contents, frames[9].surface);
    EXPECT_TRUE(frames[4].surface->attachments().empty());  // replaced by frame 10
    EXPECT_FALSE(frames[9].surface->attachments().empty());
    EXPECT_FALSE(frames[3].surface->attachments().empty());  // never shown: left alone
    EXPECT_EQ(preview.updateFrameCycle(), 11);

    // With an active side every frame is shown; the count runs on.
    display(1)->side = 0;
    preview.updateFrame(frames[0]);
    EXPECT_EQ(preview.curFrame()->surface, frames[0].surface);
    EXPECT_EQ(preview.updateFrameCycle(), 12);

    // A frame without a surface clears the picture.
    preview.updateFrame(CapturedFrame{});
    EXPECT_FALSE(preview.contentLayer()->contents);
}

// Before any display is set, the side check does not apply and each frame is shown.
TEST_F(CapturePreviewTest, BeforeAnyDisplayEveryFrameIsShown) {
    for (int i = 0; i < 3; ++i) {
        const auto f = frameOf({9, 9, 9, 255});
        preview.updateFrame(f);
        EXPECT_EQ(preview.curFrame()->surface, f.surface);
    }
}

TEST_F(CapturePreviewTest, ThePeriodicRebuildIsSkippedWhileTheStripIsOut) {
    struct Case {
        const char* what;
        bool display;
        double aboveByPixels;
        bool rebuilt;
    };
    // After Static::ResetCapturePreviewSceneEvery the scene is rebuilt only when a display is set
    // and aboveByPixels is 0; even half a pixel skips the rebuild. The background is cleared and
    // the camera moved beforehand. A new background image and x == 0 therefore each prove that a
    // rebuild took place.
    for (const Case c : {Case{"no display", false, 0, false},
                         Case{"strip half a point out", true, 0.5, false}, Case{"strip in", true, 0, true}}) {
        if (c.display) show(1);
        manager->curDekstop = platform::Image::solid(4, 4, {10, 20, 30, 255});
        if (c.display) display(1)->aboveByPixels = c.aboveByPixels;
        preview.captureView->scene->background->contents = std::monostate{};
        preview.moveCamera(0, 100);
        const auto scene = preview.captureView->scene;
        runFor(Static::ResetCapturePreviewSceneEvery);
        EXPECT_EQ(preview.captureView->scene != scene, c.rebuilt) << c.what;
        EXPECT_EQ(preview.captureView->scene->background->image() != nullptr, c.rebuilt) << c.what;
        EXPECT_EQ(preview.cameraPosition()->x == 0, c.rebuilt) << c.what;
        // A rebuilt scene puts the plane back on the content layer, sized for screen 1's aspect,
        // with no application nodes.
        if (c.rebuilt) {
            EXPECT_EQ(preview.captureView->planeScreen->geometry->firstMaterial()->diffuse.layer(),
                      preview.contentLayer());
            EXPECT_NEAR(preview.captureView->planeScreen->geometry->width, 2560.0 / 1440, 1e-12);
            EXPECT_TRUE(preview.captureView->nodeApps->childNodes().empty());
        }
    }
}

TEST_F(CapturePreviewTest, TheSnapshotShowsTheFrameAtTheBackingScale) {
    // At scale 1 the snapshot is 1920 x 1200 pixels, the same size as the frame, so each corner
    // pixel shows the frame colour.
    show(2);  // scale 1: 1920 x 1200 pixels
    display(2)->side = 0;
    CapturedFrame f;
    f.surface = std::make_shared<platform::Surface>(platform::Image::solid(1920, 1200, {200, 100, 50, 255}));
    preview.updateFrame(f);
    auto image = preview.renderSnapshot();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 1920);
    EXPECT_EQ(image->height(), 1200);
    EXPECT_EQ(image->pixel(0, 0), (platform::Rgba8{200, 100, 50, 255}));
    EXPECT_EQ(image->pixel(1919, 1199), (platform::Rgba8{200, 100, 50, 255}));
    // Slid past the left edge by 120 points, the left 120 columns show what lies behind.
    preview.moveCamera(0, 120);
    image = preview.renderSnapshot();
    EXPECT_NE(image->pixel(100, 600), (platform::Rgba8{200, 100, 50, 255}));
    EXPECT_EQ(image->pixel(121, 600), (platform::Rgba8{200, 100, 50, 255}));
}

}  // namespace
}  // namespace vantorel::testing_engine
