#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "platform/imaging/imaging_context.h"
#include "src/config/general_funcs.h"

namespace vantorel {
namespace {

// Both threads are released together, so the first use of the shared context happens in
// both at once (when no earlier test in this process used it).
TEST(GeneralFuncsContextTest, ThreadsAskingAtOnceGetTheSameContext) {
    std::latch start(2);
    platform::ImagingContext* seen[2] = {nullptr, nullptr};
    platform::ImageRef rendered[2];
    const platform::ImageRef picture = GeneralFuncs::HalfBlackImage(40.5, 30);
    auto ask = [&](int i) {
        start.arrive_and_wait();
        seen[i] = &GeneralFuncs::SharedCIContext();
        rendered[i] = seen[i]->render(picture);
    };
    std::thread first(ask, 0);
    std::thread second(ask, 1);
    first.join();
    second.join();
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], &GeneralFuncs::SharedCIContext());
    ASSERT_TRUE(rendered[0] && rendered[1]);
    EXPECT_EQ(rendered[0]->packedPixels(), rendered[1]->packedPixels());
}

}  // namespace
}  // namespace vantorel
