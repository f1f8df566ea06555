// The desktop picture's image work (read, downscale, blur) on the background pool, as the
// program on X11 runs it: refreshes of several pictures at once, while the main loop goes on
// drawing with the shared imaging context. Built alone under ThreadSanitizer as well.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/imaging/imaging_context.h"
#include "platform/imaging/png_codec.h"
#include "platform/runloop/executor.h"
#include "platform/runloop/task.h"
#include "platform/runloop/threading_mode.h"
#include "platform/runloop/virtual_main_loop.h"
#include "src/config/general_funcs.h"
#include "src/engine/desktop_picture.h"

namespace vantorel {
namespace {

TEST(DesktopPictureThreadsTest, PicturesMadeOnThePoolAtOnceReachTheLoopWhileItDraws) {
    platform::VirtualMainLoop main;
    platform::ScopedThreadingMode real(platform::ThreadingMode::RealThreads);
    const auto folder =
        std::filesystem::temp_directory_path() / ("vantorel-pictures-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    constexpr int kPictures = 6;
    std::vector<DesktopPictureInput> inputs(kPictures);
    for (int i = 0; i < kPictures; ++i) {
        const std::string path = (folder / ("picture-" + std::to_string(i) + ".png")).string();
        ASSERT_TRUE(platform::writePng(
            *platform::Image::solid(400 + 40 * i, 300, platform::Rgba8{std::uint8_t(40 * i), 100, 50, 255}),
            path));
        inputs[i].path = path;
    }

    std::vector<DesktopPictureOutcome> outcomes(kPictures);
    int done = 0;
    auto refresh = [&](int i) -> platform::Task<> {
        // In a statement of its own, as the program does (GCC 12 destroys a lambda temporary
        // within the awaited expression twice).
        auto work = platform::onBackground([input = inputs[i]] { return makeDesktopPicture(input); });
        outcomes[i] = co_await std::move(work);
        ++done;
    };
    for (int i = 0; i < kPictures; ++i) platform::spawn(refresh(i));
    // Meanwhile the loop renders with the context the picture's work may use too.
    const auto drawn = platform::Image::solid(64, 64, platform::Rgba8{1, 2, 3, 255});
    int draws = 0;
    main.loop().runUntilCondition([&] {
        if (GeneralFuncs::SharedCIContext().render(drawn)) ++draws;
        return done == kPictures;
    });

    EXPECT_GT(draws, 0);
    for (int i = 0; i < kPictures; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(outcomes[i].picture);
        EXPECT_TRUE(outcomes[i].reachesScene);
        EXPECT_EQ(outcomes[i].picture->extent().height(), 90);  // 300 scaled by 0.3
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vantorel
