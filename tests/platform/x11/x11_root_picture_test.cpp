/*
 * These tests cover saving the root background pixmap, named by the root's _XROOTPMAP_ID property,
 * as a PNG in a cache folder, and showing it in capture frames. One X session without a window
 * manager serves the whole suite, and each test gets a per-process folder that is emptied before
 * and after it runs. RootPixmap acts as a desktop tool: it paints and names a pixmap through the
 * session's probe connection. The code under test reads that pixmap through a connection of its
 * own, and the tests then read the PNG back and compare pixels.
 */
#include "platform/x11/capture/x11_root_picture.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/imaging/png_codec.h"
#include "tests/platform/x11/x11_capture_fixture.h"

namespace {

namespace fs = std::filesystem;
using platform::Rgba8;
using vantorel::testing::CaptureProgram;
using vantorel::testing::SampleRecorder;
using vantorel::testing::X11Session;

// The pixmap and the server screen share this size, so the saved PNG has it too, and pixel (kWidth
// - 1, kHeight - 1) is its last corner.
constexpr int kWidth = 800;
constexpr int kHeight = 600;

// A desktop tool's part: a pixmap painted in one colour, named by the root's
// _XROOTPMAP_ID, kept alive by the test's connection.
class RootPixmap {
public:
    // pixel is a server pixel value at root depth; in the tests, 0x008080 reads back as Rgba8{0,
    // 0x80, 0x80, 255}.
    RootPixmap(platform::x11::X11Connection& c, std::uint32_t pixel) : c_(c) {
        xcb_connection_t* x = c.xcb();
        pixmap_ = xcb_generate_id(x);
        xcb_create_pixmap(x, c.screen().root_depth, pixmap_, c.root(), kWidth, kHeight);
        const xcb_gcontext_t gc = xcb_generate_id(x);
        // The graphics context exists only to fill the pixmap with one colour and is freed right
        // after.
        xcb_create_gc(x, gc, pixmap_, XCB_GC_FOREGROUND, &pixel);
        const xcb_rectangle_t all{0, 0, kWidth, kHeight};
        xcb_poly_fill_rectangle(x, pixmap_, gc, 1, &all);
        xcb_free_gc(x, gc);
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, c.root(), c.atom(platform::x11::kRootPixmapProperty),
                            XCB_ATOM_PIXMAP, 32, 1, &pixmap_);
        // A round trip makes the server handle every request above before the constructor returns,
        // so other connections already see the property.
        free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
    }
    // Paints the pixmap anew in one colour, as a tool that draws in place does.
    void paint(std::uint32_t pixel) {
        xcb_connection_t* x = c_.xcb();
        const xcb_gcontext_t gc = xcb_generate_id(x);
        xcb_create_gc(x, gc, pixmap_, XCB_GC_FOREGROUND, &pixel);
        const xcb_rectangle_t all{0, 0, kWidth, kHeight};
        xcb_poly_fill_rectangle(x, pixmap_, gc, 1, &all);
        xcb_free_gc(x, gc);
        free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
    }
    // Names the pixmap again, as a tool does when it has set a background.
    void name() {
        xcb_connection_t* x = c_.xcb();
        // Replacing the property with the same pixmap id is still a property change on the server,
        // and that alone is what the watch reacts to.
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, c_.root(), c_.atom(platform::x11::kRootPixmapProperty),
                            XCB_ATOM_PIXMAP, 32, 1, &pixmap_);
        free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
    }
    ~RootPixmap() {
        // The property is deleted before the pixmap is freed, and the round trip ensures that
        // later tests start with no named pixmap.
        xcb_delete_property(c_.xcb(), c_.root(), c_.atom(platform::x11::kRootPixmapProperty));
        xcb_free_pixmap(c_.xcb(), pixmap_);
        free(xcb_get_input_focus_reply(c_.xcb(), xcb_get_input_focus(c_.xcb()), nullptr));
    }

private:
    platform::x11::X11Connection& c_;
    xcb_pixmap_t pixmap_;
};

class X11RootPictureTest : public ::testing::Test {
protected:
    // If a required program is missing, session_ stays null; SetUp then skips every test, so no
    // test ever dereferences it.
    static void SetUpTestSuite() {
        if (X11Session::missingProgram()) return;
        session_ =
            new X11Session(X11Session::Options{.width = kWidth, .height = kHeight, .windowManager = false});
    }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    void SetUp() override {
        if (const auto missing = X11Session::missingProgram()) GTEST_SKIP() << "not installed: " << *missing;
        // The folder name carries the pid so that separate test processes do not collide. It is
        // removed here, so each test starts with the folder absent.
        dir_ = fs::temp_directory_path() / ("vantorel-root-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The error_code overload yields an empty list for a missing folder instead of throwing.
    static std::vector<std::string> pictures(const fs::path& dir) {
        std::vector<std::string> out;
        std::error_code e;
        for (const auto& entry : fs::directory_iterator(dir, e))
            out.push_back(entry.path().filename().string());
        return out;
    }

    static X11Session* session_;
    fs::path dir_;
};
X11Session* X11RootPictureTest::session_ = nullptr;

TEST_F(X11RootPictureTest, WithoutARootPixmapThereIsNoPicture) {
    platform::x11::X11Connection c(session_->display().c_str());
    EXPECT_EQ(platform::x11::saveRootPicture(c, dir_), std::nullopt);
    // With no named pixmap, saving fails without even creating the cache folder.
    EXPECT_FALSE(fs::exists(dir_));
}

// The picture is a PNG of the root pixmap under the cache folder, named after its content:
// the same background keeps its address, a new one gets another and the old file goes.
TEST_F(X11RootPictureTest, TheRootPixmapIsSavedAsAPngThatReadsBackWithItsColour) {
    platform::x11::X11Connection c(session_->display().c_str());
    std::optional<std::string> first;
    {
        RootPixmap teal(session_->probe(), 0x008080);
        first = platform::x11::saveRootPicture(c, dir_);
        ASSERT_TRUE(first.has_value());
        ASSERT_EQ(first->rfind("file://" + dir_.string() + "/desktop-", 0), 0u) << *first;
        const auto files = pictures(dir_);
        ASSERT_EQ(files.size(), 1u);
        const auto image = platform::readPng(dir_ / files[0]);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width(), kWidth);
        EXPECT_EQ(image->height(), kHeight);
        EXPECT_EQ(image->pixel(10, 10), (Rgba8{0, 0x80, 0x80, 255}));
        EXPECT_EQ(image->pixel(kWidth - 1, kHeight - 1), (Rgba8{0, 0x80, 0x80, 255}));
        // Saving an unchanged background a second time returns the same URL.
        EXPECT_EQ(platform::x11::saveRootPicture(c, dir_), first);
    }
    RootPixmap orange(session_->probe(), 0xff8000);
    const auto second = platform::x11::saveRootPicture(c, dir_);
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(second, first);
    const auto files = pictures(dir_);
    // Still one file: saving orange removed the teal picture.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(platform::readPng(dir_ / files[0])->pixel(5, 5), (Rgba8{0xff, 0x80, 0, 255}));
}

// Half-written pictures of processes that are gone are removed when a picture is saved;
// those of a process that still runs stay.
TEST_F(X11RootPictureTest, HalfWrittenPicturesOfEndedProcessesAreRemoved) {
    // The child is reaped at once, leaving a pid whose process has ended.
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    fs::create_directories(dir_);
    const std::string ofGone = "desktop-0123456789abcdef.png." + std::to_string(gone) + ".part";
    // Pid 1 names a process that is still running, so its part file must stay.
    const std::string ofLiving = "desktop-0123456789abcdef.png.1.part";
    // No desktop- prefix, so this file must stay even though its pid is gone.
    const std::string notOurs = "notes." + std::to_string(gone) + ".part";
    for (const auto& name : {ofGone, ofLiving, notOurs}) std::ofstream(dir_ / name) << "half";
    platform::x11::X11Connection c(session_->display().c_str());
    RootPixmap teal(session_->probe(), 0x008080);
    ASSERT_TRUE(platform::x11::saveRootPicture(c, dir_).has_value());
    EXPECT_FALSE(fs::exists(dir_ / ofGone));
    EXPECT_TRUE(fs::exists(dir_ / ofLiving));
    EXPECT_TRUE(fs::exists(dir_ / notOurs));
}

// A watched picture is read and saved again only when a tool names a background (even the
// same pixmap) or the file went: painting in the named pixmap alone keeps the address.
TEST_F(X11RootPictureTest, AWatchedPictureIsSavedAgainOnlyWhenABackgroundIsNamed) {
    CaptureProgram program(session_->display());
    RootPixmap pixmap(session_->probe(), 0x008080);
    platform::x11::RootPictureWatch watch(program.connection(), dir_);
    // Whatever the server sent the program until now has been handled.
    const auto settled = [&] {
        xcb_connection_t* x = program.connection().xcb();
        free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
        program.connection().dispatchQueued();
    };
    settled();
    const auto teal = watch.url();
    ASSERT_TRUE(teal.has_value());

    pixmap.paint(0xff8000);
    settled();
    EXPECT_EQ(watch.url(), teal) << "painted in place, not named";

    pixmap.name();
    std::optional<std::string> orange;
    // The property notification reaches the program asynchronously, so the program's loop runs
    // until the watch's URL changes.
    ASSERT_TRUE(program.runUntil([&] {
        orange = watch.url();
        return orange != teal;
    }));
    ASSERT_TRUE(orange.has_value());
    const auto files = pictures(dir_);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(platform::readPng(dir_ / files[0])->pixel(5, 5), (Rgba8{0xff, 0x80, 0, 255}));

    // After the file is deleted, asking for the URL saves it again under the same name, since the
    // content is unchanged.
    fs::remove(dir_ / files[0]);
    EXPECT_EQ(watch.url(), orange);
    EXPECT_TRUE(fs::exists(dir_ / files[0])) << "saved again";
}

TEST_F(X11RootPictureTest, TheCacheFolderFollowsXdgCacheHomeElseHome) {
    struct Case {
        const char* cache;
        const char* home;
        const char* expected;
    };
    // The values are copied into strings, because setenv below may invalidate the pointers getenv
    // returned.
    const char* oldCache = std::getenv("XDG_CACHE_HOME");
    const char* oldHome = std::getenv("HOME");
    const std::string savedCache = oldCache ? oldCache : "";
    const std::string savedHome = oldHome ? oldHome : "";
    // A relative XDG_CACHE_HOME is ignored in favour of HOME/.cache, and with neither variable set
    // the result is an empty path.
    for (const Case& k :
         {Case{"/tmp/cache", "/home/u", "/tmp/cache/vantorel"},
          Case{nullptr, "/home/u", "/home/u/.cache/vantorel"},
          Case{"relative/cache", "/home/u", "/home/u/.cache/vantorel"}, Case{nullptr, nullptr, ""}}) {
        if (k.cache)
            ::setenv("XDG_CACHE_HOME", k.cache, 1);
        else
            ::unsetenv("XDG_CACHE_HOME");
        if (k.home)
            ::setenv("HOME", k.home, 1);
        else
            ::unsetenv("HOME");
        EXPECT_EQ(platform::x11::rootPictureCacheDirectory(), fs::path(k.expected));
    }
    if (oldCache)
        ::setenv("XDG_CACHE_HOME", savedCache.c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
    if (oldHome)
        ::setenv("HOME", savedHome.c_str(), 1);
    else
        ::unsetenv("HOME");
}

// The frames show the root pixmap as the desktop background, and a new one as soon as a
// tool names it.
TEST_F(X11RootPictureTest, FramesShowTheRootPixmapBehindTheWindows) {
    CaptureProgram program(session_->display());
    auto queue = std::make_shared<platform::SerialQueue>("capture");
    auto recorder = std::make_shared<SampleRecorder>();
    const auto content = program.content();
    ASSERT_FALSE(content.displays.empty());
    // The stream is half the screen's size, so (kWidth / 2 - 1, kHeight / 2 - 1) is the last pixel
    // of a frame.
    const auto stream = program.start(content.displays[0], kWidth / 2, kHeight / 2, 25, recorder, queue);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(program.runUntil([&] { return recorder->completeCount() > 0; }));
    // Before any pixmap is named, the background in frames is black.
    EXPECT_EQ(recorder->lastFrame()->pixel(100, 100), (Rgba8{0, 0, 0, 255}));

    // The count taken before naming teal makes the wait require a frame captured after it.
    const std::size_t seen = recorder->completeCount();
    RootPixmap teal(session_->probe(), 0x008080);
    ASSERT_TRUE(program.runUntil([&] { return recorder->completeCount() > seen; }));
    EXPECT_EQ(recorder->lastFrame()->pixel(100, 100), (Rgba8{0, 0x80, 0x80, 255}));
    EXPECT_EQ(recorder->lastFrame()->pixel(kWidth / 2 - 1, kHeight / 2 - 1), (Rgba8{0, 0x80, 0x80, 255}));
}

}  // namespace
