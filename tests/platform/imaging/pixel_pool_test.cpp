#include "platform/imaging/pixel_pool.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

constexpr std::size_t kFrame = 64 * 32 * 4;

// A frame made on a buffer of the pool, and which bytes it took.
struct Taken {
    ImageRef frame;
    const std::uint8_t* bytes = nullptr;
    bool reused = false;
};

Taken take(PixelPool& pool) {
    const PixelPool::Buffer b = pool.take(kFrame);
    return Taken{Image::view(b.storage, 0, 64, 32, 64 * 4, Rect{0, 0, 64, 32}), b.bytes, b.reused};
}

// A buffer comes back once its last image is let go; while images are held new buffers are
// made, and the pool keeps only the newest of them.
TEST(PixelPoolTest, BuffersComeBackWhenNoImageHoldsThem) {
    PixelPool pool(2);
    Taken first = take(pool);
    ASSERT_TRUE(first.frame);
    EXPECT_FALSE(first.reused);
    Taken second = take(pool);
    EXPECT_NE(second.bytes, first.bytes) << "the first frame is still held";

    first.frame.reset();
    Taken again = take(pool);
    EXPECT_EQ(again.bytes, first.bytes);
    EXPECT_TRUE(again.reused);

    // Both kept buffers held: a third is made and takes the oldest one's place.
    Taken third = take(pool);
    EXPECT_FALSE(third.reused);
    again.frame.reset();
    third.frame.reset();
    const Taken afterAll = take(pool);
    EXPECT_EQ(afterAll.bytes, third.bytes) << "the newest kept buffer";
    EXPECT_TRUE(afterAll.reused);
}

// All kept buffers held is what makes the next take grow the pool beyond them.
TEST(PixelPoolTest, TellsWhenEveryKeptBufferIsHeld) {
    PixelPool pool(2);
    EXPECT_FALSE(pool.allHeld(kFrame)) << "none made yet";
    Taken first = take(pool);
    EXPECT_FALSE(pool.allHeld(kFrame)) << "room for a second";
    Taken second = take(pool);
    EXPECT_TRUE(pool.allHeld(kFrame));
    EXPECT_FALSE(pool.allHeld(kFrame * 2)) << "another size starts afresh";
    first.frame.reset();
    EXPECT_FALSE(pool.allHeld(kFrame));
    EXPECT_EQ(take(pool).bytes, first.bytes);
}

TEST(PixelPoolTest, AnotherSizeStartsAfresh) {
    PixelPool pool(1);
    take(pool);
    const PixelPool::Buffer larger = pool.take(kFrame * 2);
    ASSERT_TRUE(larger.bytes);
    EXPECT_FALSE(larger.reused);
    EXPECT_EQ(larger.storage.size, kFrame * 2);
}

}  // namespace
}  // namespace platform
