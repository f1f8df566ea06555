// The desktop's settings read on a queue of their own, as the program on X11 reads them:
// answers asked for on the main thread while the queue reads, the settings changing under
// both, and the answerer dropped while a reading may still be under way. Built alone under
// ThreadSanitizer as well.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/runloop/threading_mode.h"
#include "platform/xdg/kept_desktop_picture.h"

namespace platform::xdg {
namespace {

// GNOME's settings as the reader sees them, changed by the test on its own thread.
struct Settings {
    std::mutex mutex;
    std::string picture = "file:///0.jpg";
    int reads = 0;

    XdgDesktopPicture::Sources sources(const std::shared_ptr<Settings>& self) {
        XdgDesktopPicture::Sources s;
        s.currentDesktop = "GNOME";
        s.readSetting = [self](const std::string&, const std::string& key) -> std::optional<std::string> {
            std::lock_guard lock(self->mutex);
            ++self->reads;
            if (key == "picture-uri") return "'" + self->picture + "'";
            if (key == "picture-options") return std::string("'zoom'");
            return std::nullopt;
        };
        return s;
    }
    void set(const std::string& url) {
        std::lock_guard lock(mutex);
        picture = url;
    }
};

TEST(DesktopSettingsThreadsTest, AnswersFollowTheSettingsWhileTheQueueReadsThem) {
    ScopedThreadingMode real(ThreadingMode::RealThreads);
    auto settings = std::make_shared<Settings>();
    KeptDesktopPicture picture(settings->sources(settings));
    EXPECT_EQ(picture.pictureURL(), "file:///0.jpg");
    constexpr int kChanges = 20;
    for (int i = 1; i <= kChanges; ++i) {
        const std::string url = "file:///" + std::to_string(i) + ".jpg";
        settings->set(url);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::optional<std::string> seen;
        // Each answer is one the settings gave, the one before until a reading has seen the new one.
        while ((seen = picture.pictureURL()) != url && std::chrono::steady_clock::now() < deadline) {
            ASSERT_TRUE(seen == "file:///" + std::to_string(i - 1) + ".jpg") << seen.value_or("none");
        }
        ASSERT_EQ(seen, url);
    }
}

TEST(DesktopSettingsThreadsTest, DroppedWhileAReadingMayBeUnderWay) {
    ScopedThreadingMode real(ThreadingMode::RealThreads);
    auto settings = std::make_shared<Settings>();
    for (int i = 0; i < 20; ++i) {
        auto picture = std::make_unique<KeptDesktopPicture>(settings->sources(settings));
        if (i % 2 == 0) {
            EXPECT_EQ(picture->pictureURL(), "file:///0.jpg");
        }
        picture.reset();
    }
    std::lock_guard lock(settings->mutex);
    EXPECT_GT(settings->reads, 0);
}

}  // namespace
}  // namespace platform::xdg
