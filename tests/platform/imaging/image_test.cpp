/*
 * Checks how Image is built and measured: solid fills, premultiplication from straight alpha, and
 * wrapping byte buffers whose rows may carry padding. An extent must match the pixel grid once
 * rounded out to whole pixels, and packedPixels returns the rows without their padding.
 */
#include "platform/imaging/image.h"

#include <gtest/gtest.h>

#include <ostream>

namespace platform {
namespace {

TEST(ImageTest, SolidFillsEveryPixelAndHasItsOwnExtent) {
    const Rgba8 colour = Rgba8::fromStraight(200, 100, 50, 128);
    const ImageRef image = Image::solid(7, 3, colour);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 7);
    EXPECT_EQ(image->height(), 3);
    // Four bytes a pixel and no padding: 7 * 4 = 28.
    EXPECT_EQ(image->bytesPerRow(), 28u);
    EXPECT_EQ(image->extent(), (Rect{0, 0, 7, 3}));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(image->pixel(x, y), colour) << x << "," << y;
}

TEST(ImageTest, SolidRefusesEmptyAndAbsurdSizes) {
    EXPECT_FALSE(Image::solid(0, 10, {}));
    EXPECT_FALSE(Image::solid(10, -1, {}));
    // Each side is limited on its own, and the total count of pixels separately.
    EXPECT_FALSE(Image::solid(kMaxImageDimension + 1, 1, {}));
    EXPECT_FALSE(Image::solid(kMaxImageDimension, kMaxImageDimension, {}));  // beyond the pixel limit
}

// Colour channels are scaled by a / 255 and rounded: green 1 * 128 / 255 = 0.502 becomes 1, and
// zero alpha clears the colour.
TEST(ImageTest, FromStraightPremultipliesWithRounding) {
    EXPECT_EQ(Rgba8::fromStraight(255, 255, 255, 255), (Rgba8{255, 255, 255, 255}));
    EXPECT_EQ(Rgba8::fromStraight(255, 0, 100, 0), (Rgba8{0, 0, 0, 0}));
    EXPECT_EQ(Rgba8::fromStraight(255, 1, 100, 128), (Rgba8{128, 1, 50, 128}));  // 100 * 128 / 255 = 50.2
}

TEST(ImageTest, PaddedRowsAreReadPerRow) {
    // 2 x 2 pixels, rows of 12 bytes: the last 4 bytes of each row are padding.
    std::vector<std::uint8_t> bytes = {1, 2,  3,  4,  5,  6,  7,  8,  99, 99, 99, 99,
                                       9, 10, 11, 12, 13, 14, 15, 16, 99, 99, 99, 99};
    // Row 1 starts at byte 12, so pixel (0, 1) is bytes 9 to 12.
    const ImageRef image = Image::fromPixels(2, 2, 12, bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixel(0, 1), (Rgba8{11, 10, 9, 12}));  // bytes B, G, R, A
    EXPECT_EQ(image->packedPixels(),
              (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
}

TEST(ImageTest, FromPixelsRefusesBuffersThatDoNotFit) {
    EXPECT_FALSE(Image::fromPixels(2, 2, 8, std::vector<std::uint8_t>(15)));  // one byte short
    EXPECT_FALSE(Image::fromPixels(2, 2, 7, std::vector<std::uint8_t>(16)));  // row shorter than pixels
    // The last row need not carry its padding.
    EXPECT_TRUE(Image::fromPixels(2, 2, 12, std::vector<std::uint8_t>(20)));
    // An extent must cover exactly the pixel grid.
    EXPECT_FALSE(Image::fromPixels(2, 2, 8, std::vector<std::uint8_t>(16), Rect{0, 0, 3, 2}));
    // The extent runs from 0.5 to 1.7, which rounds out to pixels 0 and 1: two wide, as the grid
    // is.
    EXPECT_TRUE(Image::fromPixels(2, 2, 8, std::vector<std::uint8_t>(16), Rect{0.5, 0, 1.2, 2}));
}

struct IntegralCase {
    Rect extent;
    // The smallest whole-pixel rectangle holding the extent: the minimum rounded down, the maximum
    // rounded up.
    Rect integral;
    friend std::ostream& operator<<(std::ostream& os, const IntegralCase& c) {
        return os << "(" << c.extent.minX() << ", " << c.extent.minY() << ", " << c.extent.width() << ", "
                  << c.extent.height() << ")";
    }
};

class IntegralExtentTest : public testing::TestWithParam<IntegralCase> {};

TEST_P(IntegralExtentTest, CoversTheExtentWithWholePixels) {
    EXPECT_EQ(Image::integralExtentOf(GetParam().extent), GetParam().integral);
}

// 0.5 to 10.5 rounds out to 0 to 11, and 0.25 to 2.25 to 0 to 3; likewise -1.5 to 1.5 becomes -2
// to 2, four wide, and 20 to 20.5 becomes one row.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntegralExtentTest,
    testing::Values(IntegralCase{{0, 0, 300, 10}, {0, 0, 300, 10}},
                    IntegralCase{{0, 0, 737.28, 288}, {0, 0, 738, 288}},
                    // 0.3 * 1000 in floating point is 300.00000000000006: still 300 pixels.
                    IntegralCase{{0, 0, 0.3 * 1000, 0.1 * 3}, {0, 0, 300, 1}},
                    IntegralCase{{0.5, 0.25, 10, 2}, {0, 0, 11, 3}},
                    IntegralCase{{-1.5, 20, 3, 0.5}, {-2, 20, 4, 1}}));

TEST(ImageTest, WithExtentRelabelsTheSamePixels) {
    const ImageRef image = Image::solid(4, 4, {1, 2, 3, 4});
    const ImageRef moved = image->withExtent(Rect{10, 20, 4, 4});
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->extent(), (Rect{10, 20, 4, 4}));
    // Same data pointer: the relabelled image shares the pixels instead of holding a copy.
    EXPECT_EQ(moved->data(), image->data());
    EXPECT_FALSE(image->withExtent(Rect{0, 0, 5, 4}));
}

}  // namespace
}  // namespace platform
