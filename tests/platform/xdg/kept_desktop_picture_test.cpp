#include "platform/xdg/kept_desktop_picture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/runloop/threading_mode.h"
#include "tests/platform/xdg/xdg_test_support.h"

namespace platform::xdg {
namespace {

using namespace testing_support;

// A `gsettings` of the test's own, first on PATH: `gsettings get SCHEMA KEY` says that it was
// asked (the file "asked"), waits while the file "hold" is there, then prints the picture
// in the file "picture" for GNOME's picture key and fixed values for the others.
class KeptDesktopPictureTest : public ::testing::Test {
protected:
    KeptDesktopPictureTest() {
        writeProgram(tmp_ / "bin/gsettings", "dir='" + tmp_.path().string() + "'\n" + R"(touch "$dir/asked"
while [ -e "$dir/hold" ]; do sleep 0.01; done
case "$3" in
  picture-uri) cat "$dir/picture" ;;
  picture-options) echo "'zoom'" ;;
  color-scheme) echo "'default'" ;;
  *) exit 1 ;;
esac)");
        setPicture("one");
    }

    void setPicture(const std::string& name) { writeFile(tmp_ / "picture", "'file:///" + name + ".jpg'\n"); }
    XdgDesktopPicture::Sources sources() {
        XdgDesktopPicture::Sources s;
        s.currentDesktop = "GNOME";
        s.readSetting = XdgDesktopPicture::gsettingsReader(std::chrono::seconds(20));
        return s;
    }

    TempFolder tmp_;
    ScopedEnv path_{"PATH",
                    tmp_ / "bin" + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};
    ScopedThreadingMode threads_{ThreadingMode::RealThreads};
};

// While `gsettings` is slow to answer, each answer is the one read before, given at once;
// what the desktop says then is seen in an answer after the reading ends.
TEST_F(KeptDesktopPictureTest, AnswersAtOnceWhileTheSettingsAreReadAndSeesTheirChange) {
    KeptDesktopPicture picture(sources());
    EXPECT_EQ(picture.pictureURL(), "file:///one.jpg");

    // The reading after that answer may be done already: the next answer starts one more,
    // which waits.
    ASSERT_TRUE(waitUntil([&] { return fs::exists(tmp_ / "asked"); }));
    writeFile(tmp_ / "hold", "");
    setPicture("two");
    fs::remove(tmp_ / "asked");
    ASSERT_TRUE(waitUntil([&] {
        (void)picture.pictureURL();
        return fs::exists(tmp_ / "asked");
    }));
    // `gsettings` is held now: the answers come all the same, from the reading before.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(picture.pictureURL(), "file:///one.jpg");
    EXPECT_TRUE(fs::exists(tmp_ / "hold"));

    fs::remove(tmp_ / "hold");
    EXPECT_TRUE(waitUntil([&] { return picture.pictureURL() == "file:///two.jpg"; }));
}

// The first answer, asked before any reading is done, is the desktop's own: it waits for
// the first reading (or makes it without threads of its own).
TEST_F(KeptDesktopPictureTest, TheFirstAnswerIsTheDesktopsOwn) {
    for (const auto mode : {ThreadingMode::RealThreads, ThreadingMode::Virtual}) {
        ScopedThreadingMode inMode(mode);
        KeptDesktopPicture picture(sources());
        EXPECT_EQ(picture.pictureURL(), "file:///one.jpg") << (mode == ThreadingMode::Virtual);
    }
}

}  // namespace
}  // namespace platform::xdg
