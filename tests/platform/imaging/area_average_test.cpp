/*
 * Tests areaAverage, which returns an empty result for a null image or a rectangle with no area
 * inside the image, and otherwise the mean colour. The image's pixels are weighted by how much of
 * each lies inside the rectangle after clipping to the image's extent, in the image's own
 * coordinates.
 */
#include "platform/imaging/area_average.h"

#include <gtest/gtest.h>

#include <ostream>

#include "platform/imaging/crop.h"

namespace platform {
namespace {

TEST(AreaAverageTest, PureRedIsPureRed) {
    const auto mean = areaAverage(Image::solid(64, 48, {255, 0, 0, 255}));
    ASSERT_TRUE(mean);
    EXPECT_EQ(*mean, (Rgba8{255, 0, 0, 255}));
}

// Left half opaque black, right half opaque white, 10 x 4 pixels.
ImageRef halves() {
    std::vector<std::uint8_t> px(10 * 4 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x) {
            std::uint8_t* p = px.data() + (y * 10 + x) * 4;
            const std::uint8_t v = x < 5 ? 0 : 255;
            storePixel(p, Rgba8{v, v, v, 255});
        }
    return Image::fromPixels(10, 4, 40, std::move(px));
}

struct AverageCase {
    Rect rect;
    std::uint8_t grey;
    // Lets gtest print the rectangle of a failing parameter instead of raw bytes.
    friend std::ostream& operator<<(std::ostream& os, const AverageCase& c) {
        return os << "(" << c.rect.minX() << ", " << c.rect.minY() << ", " << c.rect.width() << ", "
                  << c.rect.height() << ")";
    }
};

class AreaAverageRectTest : public testing::TestWithParam<AverageCase> {};

TEST_P(AreaAverageRectTest, WeighsPixelsByTheAreaInside) {
    const auto mean = areaAverage(halves(), GetParam().rect);
    ASSERT_TRUE(mean);
    EXPECT_EQ(mean->r, GetParam().grey);
    EXPECT_EQ(mean->a, 255);
}

INSTANTIATE_TEST_SUITE_P(Cases, AreaAverageRectTest,
                         testing::Values(AverageCase{{0, 0, 10, 4}, 128},  // 127.5 rounds up
                                         AverageCase{{0, 0, 5, 4}, 0},     // black half
                                         AverageCase{{4.5, 0, 1, 1},
                                                     128},  // half a black, half a white pixel
                                         AverageCase{{4.75, 1, 1, 2}, 191},     // a quarter black: 191.25
                                         AverageCase{{4.2, 0.5, 0.4, 0.5}, 0},  // inside one pixel
                                         AverageCase{{-10, -10, 15, 100}, 0},   // clipped to the extent
                                         AverageCase{{2, 0, 6, 4}, 128}));

TEST(AreaAverageTest, UsesTheImagesCoordinates) {
    // The cropped image keeps the source coordinates, with x running from 5 to 10.
    const ImageRef right = crop(halves(), Rect{5, 0, 5, 4});
    ASSERT_TRUE(right);
    EXPECT_EQ(areaAverage(right)->r, 255);
    EXPECT_EQ(areaAverage(right, Rect{4, 0, 2, 4})->r, 255);  // only x >= 5 is inside
    EXPECT_FALSE(areaAverage(right, Rect{0, 0, 5, 4}));
    EXPECT_FALSE(areaAverage(nullptr));
}

TEST(AreaAverageTest, AveragesPremultipliedPixels) {
    // Opaque red next to transparent: the mean is red at half opacity, premultiplied.
    std::vector<std::uint8_t> px(8, 0);
    storePixel(px.data(), Rgba8{255, 0, 0, 255});
    // The red r of 255 and transparent r of 0 average to 127.5, and so do the alphas, giving 128
    // for both.
    const auto mean = areaAverage(Image::fromPixels(2, 1, 8, px));
    ASSERT_TRUE(mean);
    EXPECT_EQ(*mean, (Rgba8{128, 0, 0, 128}));
}

}  // namespace
}  // namespace platform
