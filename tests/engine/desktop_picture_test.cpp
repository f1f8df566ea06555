/*
 * Tests how a Display refreshes the desktop picture that becomes the capture preview's scene
 * background. A picture file is downscaled and blurred, while a solid colour, a missing picture or
 * an unreadable picture falls back to the built-in wallpaper resource. When that fails too, the
 * previous picture is blurred again or dropped. Each test writes resources, sets up a simulated
 * screen through EngineFixture and drives updateDesktopPicture or the manager's timers on the idle
 * loop. It then checks curDekstop, curDesktopUrl and the background. Further tests cover timers, a
 * display dropped mid-refresh, file URL decoding and restoring Sensivity.
 */
#include "platform/sim/desktop_picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "platform/imaging/jpeg_codec.h"
#include "platform/imaging/png_codec.h"
#include "platform/runloop/task.h"
#include "src/engine/desktop_picture.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/test_images.h"

namespace vantorel::testing_engine {
namespace {

using platform::Rect;
using platform::sim::DesktopPicture;

// State of the built-in wallpaper resource: a valid JPEG, no file, or a file holding text.
enum class Builtin { Present, Missing, Unreadable };

class DesktopPictureTest : public EngineFixture {
protected:
    void SetUp() override {
        // A 200 x 100 PNG whose name contains a space, so its address needs percent-escaping.
        picturePath = (resources / "desk top.png").string();
        ASSERT_TRUE(platform::writePng(*platform::Image::solid(200, 100, {200, 100, 50, 255}), picturePath));
    }

    void builtin(Builtin kind) {
        const auto path = resources / "wallpaper.jpeg";
        if (kind == Builtin::Present) {
            const auto bytes = platform::encodeJpeg(*platform::Image::solid(64, 32, {20, 40, 60, 255}), 90);
            ASSERT_TRUE(bytes);
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes->data()),
                       static_cast<std::streamsize>(bytes->size()));
        } else if (kind == Builtin::Unreadable) {
            std::ofstream(path) << "not a picture";
        }
    }

    // Starts the engine with one 1000 x 800 screen. It invalidates the mouse timer before running
    // idle work, then makes this display the manager's current one.
    void setUpDisplay(DesktopPicture picture, std::uint32_t id = 1) {
        desktop.setDesktopPicture(id, picture);
        screen(id, Rect{0, 0, 1000, 800});
        start();
        manager->timerMouse->invalidate();
        runIdle();
        d = display(id);
        manager->curDisplay = d;
    }

    void refresh() {
        // updateDesktopPicture returns a task; spawn starts it, and runIdle lets it and its image
        // work finish.
        platform::spawn(d->updateDesktopPicture());
        runIdle();
    }

    std::shared_ptr<platform::MaterialProperty> background() const {
        return recorder->capturePreview().captureView->scene->background;
    }

    std::string picturePath;
    std::shared_ptr<Display> d;
};

struct PictureCase {
    const char* what;
    DesktopPicture::Kind kind;
    Builtin builtin;
    bool preview;
    bool previous;                         // the manager holds a picture before
    std::optional<platform::Size> extent;  // of the manager's picture afterwards; none: absent
    bool replaced;                         // the manager's picture is a new one
    bool urlIsThePictures;                 // curDesktopUrl: the address (or absent for none/solid)
    bool urlKept;                          // curDesktopUrl stays "zero"
    bool sceneSet;
};

class DesktopPictureCaseTest : public DesktopPictureTest,
                               public ::testing::WithParamInterface<PictureCase> {};

TEST_P(DesktopPictureCaseTest, Refresh) {
    const auto& c = GetParam();
    builtin(c.builtin);
    DesktopPicture picture{c.kind, c.kind == DesktopPicture::Kind::File ? picturePath : ""};
    setUpDisplay(picture);
    // Dropping the preview means the picture is stored but the address is not recorded.
    if (!c.preview) manager->capturePreview.reset();
    const auto previous = c.previous ? platform::Image::solid(10, 10, {1, 2, 3, 255}) : nullptr;
    // A 10 x 10 picture stands as the earlier one; the fallback cases blur it again when nothing
    // else loads.
    manager->curDekstop = previous;
    refresh();

    if (c.extent) {
        ASSERT_TRUE(manager->curDekstop) << c.what;
        EXPECT_EQ(manager->curDekstop->extent().size, *c.extent) << c.what;
    } else {
        EXPECT_FALSE(manager->curDekstop) << c.what;
    }
    // Compares pointer identity, not pixels: replaced means a new image object was stored.
    EXPECT_EQ(manager->curDekstop != previous, c.replaced) << c.what;
    if (c.urlKept) {
        EXPECT_EQ(d->curDesktopUrl, std::optional<std::string>("zero")) << c.what;
    } else if (c.urlIsThePictures) {
        EXPECT_EQ(d->curDesktopUrl, desktop.desktopImageURL(1)) << c.what;
        EXPECT_TRUE(d->curDesktopUrl) << c.what;
    } else {
        EXPECT_FALSE(d->curDesktopUrl) << c.what;
    }
    const auto bg = background();
    if (c.sceneSet) {
        ASSERT_TRUE(bg->image()) << c.what;
        EXPECT_EQ(bg->image()->extent(), platform::Image::integralExtentOf(manager->curDekstop->extent()))
            << c.what;
        // A set background is scaled by 0.8 on each axis; without contents the transform stays
        // identity.
        EXPECT_EQ(bg->contentsTransform, platform::scaleMatrix(0.8, 0.8, 0.8)) << c.what;
    } else {
        EXPECT_FALSE(bg->hasContents()) << c.what;
        EXPECT_EQ(bg->contentsTransform, platform::identityMatrix()) << c.what;
    }
}

using K = DesktopPicture::Kind;
const platform::Size kFileExtent{120, 30};  // 200 x 100 by 0.3, widened by the aspect ratio 2
const platform::Size kBuiltinExtent{64, 32};

// A File picture ends up 120 x 30. Solid, None and a readable fallback give the 64 x 32 built-in
// picture, unscaled. When both the picture and the fallback fail, curDesktopUrl stays "zero" and
// no picture remains, except for the case where a previous picture is blurred again.
INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopPictureCaseTest,
    ::testing::Values(PictureCase{"a picture file: downscaled and blurred", K::File, Builtin::Present, true,
                                  false, kFileExtent, true, true, false, true},
                      PictureCase{"a solid colour: the built-in picture, not downscaled", K::Solid,
                                  Builtin::Present, true, false, kBuiltinExtent, true, false, false, true},
                      PictureCase{"no picture: the built-in one", K::None, Builtin::Present, true, true,
                                  kBuiltinExtent, true, false, false, true},
                      PictureCase{"unreadable: the built-in one, the address kept", K::Unreadable,
                                  Builtin::Present, true, false, kBuiltinExtent, true, true, false, true},
                      PictureCase{"unreadable and the built-in one too: no picture at all", K::Unreadable,
                                  Builtin::Unreadable, true, true, std::nullopt, true, false, true, false},
                      PictureCase{"no picture, no built-in resource: the previous one blurred again", K::None,
                                  Builtin::Missing, true, true, platform::Size{10, 10}, true, false, false,
                                  true},
                      PictureCase{"no picture, no built-in resource, nothing before: nothing", K::None,
                                  Builtin::Missing, true, false, std::nullopt, false, false, true, false},
                      PictureCase{"no preview yet: stored, address not recorded", K::File, Builtin::Present,
                                  false, false, kFileExtent, true, false, true, false}));

// A picture so wide that its downscale, widened by the aspect ratio, would pass the image
// size limit: the built-in picture stands in, as for an unreadable file, and the address is
// kept, so the effect is ready and later refreshes of that address do nothing.
TEST_F(DesktopPictureTest, APictureThatCannotBeScaledGivesTheBuiltInOne) {
    builtin(Builtin::Present);
    // 1500 x 10 by 0.3 gives height 3 and width 450; widened by the aspect ratio 150, the width
    // becomes 67500.
    ASSERT_TRUE(platform::writePng(*platform::Image::solid(1500, 10, {200, 100, 50, 255}), picturePath));
    setUpDisplay(DesktopPicture{K::File, picturePath});
    refresh();
    ASSERT_TRUE(manager->curDekstop);
    EXPECT_EQ(manager->curDekstop->extent().size, kBuiltinExtent);
    EXPECT_EQ(d->curDesktopUrl, desktop.desktopImageURL(1));
    EXPECT_TRUE(background()->image());
    const auto first = manager->curDekstop;
    // The same address again: nothing reloads, and the same image object stays.
    refresh();
    EXPECT_EQ(manager->curDekstop, first);
}

TEST_F(DesktopPictureTest, SameAddressAgainChangesNothing) {
    builtin(Builtin::Present);
    setUpDisplay(DesktopPicture{K::Unreadable, ""});
    refresh();
    const auto first = manager->curDekstop;
    ASSERT_TRUE(first);
    // The second refresh sees the same address and keeps the first image object.
    refresh();
    EXPECT_EQ(manager->curDekstop, first);
}

TEST_F(DesktopPictureTest, WithoutPreviewTheNextRefreshLoadsAgain) {
    builtin(Builtin::Present);
    setUpDisplay(DesktopPicture{K::File, picturePath});
    manager->capturePreview.reset();
    refresh();
    const auto first = manager->curDekstop;
    refresh();
    // Without a preview no address was recorded, so this refresh loads a new image object.
    EXPECT_NE(manager->curDekstop, first);
}

TEST_F(DesktopPictureTest, SceneWithoutBackgroundOrWithoutSceneIsLeftAlone) {
    builtin(Builtin::Present);
    setUpDisplay(DesktopPicture{K::None, ""});
    manager->curDekstop = platform::Image::solid(8, 8, {1, 1, 1, 255});
    auto view = manager->capturePreview->captureView;
    view->scene->background = nullptr;
    // Both calls find no background or no scene and return. A refresh afterwards still leaves a
    // picture in place.
    d->updateSceneBackground();
    view->scene = nullptr;
    d->updateSceneBackground();
    refresh();
    EXPECT_TRUE(manager->curDekstop);
}

// The 45 s refresh: while no picture is loaded, or on the display with id 1.
struct PeriodicCase {
    const char* what;
    std::uint32_t id;
    bool loaded;
    bool refreshes;
};

class PeriodicRefreshTest : public DesktopPictureTest, public ::testing::WithParamInterface<PeriodicCase> {};

TEST_P(PeriodicRefreshTest, RefreshesOnlyWithoutAPictureOrOnDisplayOne) {
    const auto& c = GetParam();
    builtin(Builtin::Present);
    setUpDisplay(DesktopPicture{K::File, picturePath}, c.id);
    const auto before = c.loaded ? platform::Image::solid(4, 4, {9, 9, 9, 255}) : nullptr;
    manager->curDekstop = before;
    platform::spawn(DisplaysManager::wallpaperTimerFired(manager));
    runIdle();
    EXPECT_EQ(manager->curDekstop != before, c.refreshes) << c.what;
}

// Display 2 with a picture is skipped; display 2 without one refreshes, and so does display 1.
INSTANTIATE_TEST_SUITE_P(Cases, PeriodicRefreshTest,
                         ::testing::Values(PeriodicCase{"display 1 with a picture", 1, true, true},
                                           PeriodicCase{"display 2 with a picture", 2, true, false},
                                           PeriodicCase{"display 2 without a picture", 2, false, true}));

TEST_F(DesktopPictureTest, TimersLoadThePictureAndAskForCaptureAfterIt) {
    builtin(Builtin::Present);
    desktop.setDesktopPicture(2, DesktopPicture{K::File, picturePath});
    screen(2, Rect{0, 0, 1000, 800});
    start();
    recorder->availableDisplays = {CaptureDisplay{2}};
    manager->updateMousePosition(platform::Point{500, 400});
    runIdle();
    captureAtHighRate();  // so that the low-rate start after the load shows
    const auto streamsBefore = captureStreams().size();
    // After about a second the file picture is loaded, and one new capture stream starts with
    // minimumFrameInterval TimeValue{1, 5}.
    runFor(1.01);
    ASSERT_TRUE(manager->curDekstop);
    EXPECT_EQ(manager->curDekstop->extent().size, kFileExtent);
    ASSERT_EQ(captureStreams().size(), streamsBefore + 1);
    EXPECT_EQ(captureStreams().back()->configuration.minimumFrameInterval, (platform::TimeValue{1, 5}));
    // Display 2 with a picture: the 45 s refresh leaves it, even for a new address.
    const auto loaded = manager->curDekstop;
    desktop.setDesktopPicture(2, DesktopPicture{K::None, ""});
    runFor(45);
    EXPECT_EQ(manager->curDekstop, loaded);
}

// The blur of radius 20 (sigma 10) shows at an edge of the built-in picture: 10 pixels past
// a white-to-black edge about 40 of 255 of the white are left, 40 pixels past it none.
TEST_F(DesktopPictureTest, ThePictureIsBlurredWithRadius20) {
    const auto bytes = platform::encodeJpeg(*platform::test_images::stepEdgeImage(240, 40, 120), 95);
    ASSERT_TRUE(bytes);
    std::ofstream(resources / "wallpaper.jpeg", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    setUpDisplay(DesktopPicture{K::Solid, ""});
    refresh();
    ASSERT_TRUE(manager->curDekstop);
    const auto& picture = *manager->curDekstop;
    // Sigma is 10 and the edge is at 120. Pixel 130's centre is 10.5 past the edge, 1.05 sigma;
    // pixel 110's centre is 9.5 before it, 0.95 sigma on the white side. The tolerance of 8 allows
    // for JPEG loss.
    EXPECT_NEAR(picture.pixel(130, 20).r, 255 * 0.5 * std::erfc(1.05 / std::sqrt(2.0)), 8);
    EXPECT_NEAR(picture.pixel(110, 20).r, 255 - 255 * 0.5 * std::erfc(0.95 / std::sqrt(2.0)), 8);
    // Pixel 160 is four sigma past the edge and pixel 80 four sigma before it, so each is within 4
    // of black or white.
    EXPECT_LE(picture.pixel(160, 20).r, 4);
    EXPECT_GE(picture.pixel(80, 20).r, 251);
}

// The refresh timer itself: every 45 s after the manager was made, the current display 1
// reloads a picture whose address changed, and not in between.
TEST_F(DesktopPictureTest, TheRefreshTimerRunsEvery45Seconds) {
    builtin(Builtin::Present);
    desktop.setDesktopPicture(1, DesktopPicture{K::File, picturePath});
    screen(1, Rect{0, 0, 1000, 800});
    start();
    manager->updateMousePosition(platform::Point{500, 400});
    // The 45 s timer counts from the manager's creation, not from this first load.
    runFor(1.01);  // the start-up refresh
    ASSERT_TRUE(manager->curDekstop);
    ASSERT_EQ(manager->curDekstop->extent().size, kFileExtent);
    desktop.setDesktopPicture(1, DesktopPicture{K::Solid, ""});
    runFor(43.9);  // 44.91 s after the start
    EXPECT_EQ(manager->curDekstop->extent().size, kFileExtent);
    // 45.01 s after the start: the timer has fired and loaded the solid colour's built-in picture.
    runFor(0.1);
    EXPECT_EQ(manager->curDekstop->extent().size, kBuiltinExtent);
    desktop.setDesktopPicture(1, DesktopPicture{K::File, picturePath});
    runFor(44.9);  // 89.91 s
    EXPECT_EQ(manager->curDekstop->extent().size, kBuiltinExtent);
    runFor(0.1);
    // The second firing at 90 s loads the file picture again.
    EXPECT_EQ(manager->curDekstop->extent().size, kFileExtent);
}

TEST_F(DesktopPictureTest, DroppedDisplayDuringTheImageWorkIsNotKeptAlive) {
    builtin(Builtin::Present);
    setUpDisplay(DesktopPicture{K::File, picturePath});
    std::weak_ptr<Display> weak = d;
    // The refresh task is started, then every owner of the display is dropped before it runs.
    platform::spawn(d->updateDesktopPicture());
    manager->curDisplay.reset();
    d.reset();
    manager->displays.clear();
    runIdle();
    // The refresh held the record until it finished, then let it go.
    EXPECT_TRUE(weak.expired());
}

struct UrlCase {
    const char* url;
    std::optional<std::string> path;
};

class FilePathOfURLTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(FilePathOfURLTest, DecodesPercentEscapes) {
    EXPECT_EQ(filePathOfURL(GetParam().url), GetParam().path);
}

// Valid percent escapes decode. A lone % or a bad escape stays as written. An escape giving a zero
// byte, a non-file scheme, or "zero" gives no path.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilePathOfURLTest,
    ::testing::Values(UrlCase{"file:///Users/a/Pictures/Sea%20View.jpg", "/Users/a/Pictures/Sea View.jpg"},
                      UrlCase{"file://localhost/tmp/x.png", "/tmp/x.png"},
                      UrlCase{"file:///t/%C3%A9t%c3%a9.png", "/t/\xC3\xA9t\xC3\xA9.png"},
                      UrlCase{"file:///t/100%.png", "/t/100%.png"}, UrlCase{"file:///t/%zz", "/t/%zz"},
                      UrlCase{"file:///t/%00x", std::nullopt},
                      UrlCase{"https://example.org/a.jpg", std::nullopt}, UrlCase{"zero", std::nullopt}));

TEST(StaticInitTest, NonFiniteStoredSensivityIsNotRestored) {
    platform::sim::SimDesktop desktop;
    platform::setEchoToStdout(false);
    // Each non-finite stored Sensivity leaves the built-in 10.
    for (const double stored : {std::nan(""), double(INFINITY), -double(INFINITY)}) {
        desktop.defaultsStorage()->save(platform::Dictionary{{"Sensivity", platform::Value(stored)}});
        platform::sim::SimPlatform sim(desktop, "");
        Static::resetForNewProcess();
        Static::Init();
        EXPECT_EQ(Static::Sensivity, 10.0) << stored;
    }
    desktop.defaultsStorage()->save(platform::Dictionary{{"Sensivity", platform::Value(-3.5)}});
    platform::sim::SimPlatform sim(desktop, "");
    Static::Init();
    // A finite negative value is restored as stored; Init applies no range check.
    EXPECT_EQ(Static::Sensivity, -3.5);
    Static::resetForNewProcess();
    platform::setEchoToStdout(true);
}

}  // namespace
}  // namespace vantorel::testing_engine
