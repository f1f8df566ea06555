#include "platform/imaging/gaussian_blur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/imaging/crop.h"
#include "tests/support/test_images.h"

namespace platform {
namespace {

class BlurConstantTest : public testing::TestWithParam<double> {};

TEST_P(BlurConstantTest, ConstantImageStaysExactlyConstant) {
    const Rgba8 colour = Rgba8::fromStraight(90, 200, 255, 77);
    const ImageRef out = gaussianBlur(Image::solid(61, 35, colour), GetParam());
    ASSERT_TRUE(out);
    EXPECT_EQ(out->width(), 61);
    EXPECT_EQ(out->height(), 35);
    for (int y = 0; y < 35; ++y)
        for (int x = 0; x < 61; ++x) ASSERT_EQ(out->pixel(x, y), colour) << x << "," << y;
}

// Radii from none to far larger than the picture.
INSTANTIATE_TEST_SUITE_P(Radii, BlurConstantTest, testing::Values(0.0, 0.7, 3.0, 20.0, 150.0, 1e9));

class BlurStepEdgeTest : public testing::TestWithParam<double> {};

// Opaque white left half, opaque black right half; the blurred profile across the edge is
// 255 * (1 - Phi(d / sigma)) at distance d right of it. Radii on both sides of the switch
// from 16-bit to 32-bit running sums (box widths up to 127 and beyond).
TEST_P(BlurStepEdgeTest, FollowsTheGaussianOfSigmaHalfTheRadius) {
    const double radius = GetParam(), sigma = radius / 2;
    const int edge = int(4 * sigma) + 10, w = 2 * edge, h = 6;
    const ImageRef out = gaussianBlur(test_images::stepEdgeImage(w, h, edge), radius);
    ASSERT_TRUE(out);
    for (int x = edge - int(2 * radius); x < edge + int(2 * radius); ++x) {
        const double d = (x + 0.5 - edge) / sigma;
        const double expected = 255 * 0.5 * std::erfc(d / std::sqrt(2.0));
        ASSERT_NEAR(out->pixel(x, 3).r, expected, 4.0) << "x = " << x;
        ASSERT_EQ(out->pixel(x, h - 1), out->pixel(x, 0)) << "x = " << x;  // columns stay uniform
        ASSERT_EQ(out->pixel(x, 3).a, 255);
    }
}

INSTANTIATE_TEST_SUITE_P(Radii, BlurStepEdgeTest, testing::Values(6.0, 20.0, 140.0));

TEST(GaussianBlurTest, VerticalAndHorizontalBlurAlike) {
    // The same step edge turned by 90 degrees gives the same profile down the columns.
    const int n = 120, edge = 60;
    std::vector<std::uint8_t> across(std::size_t(n) * 4 * 4), down(std::size_t(n) * 4 * 4);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < 4; ++j) {
            const std::uint8_t v = i < edge ? 200 : 10;
            std::uint8_t* a = across.data() + (std::size_t(j) * n + i) * 4;  // 120 x 4, edge along x
            std::uint8_t* b = down.data() + (std::size_t(i) * 4 + j) * 4;    // 4 x 120, edge along y
            storePixel(a, Rgba8{v, v, v, 255});
            storePixel(b, Rgba8{v, v, v, 255});
        }
    const ImageRef x = gaussianBlur(Image::fromPixels(n, 4, std::size_t(n) * 4, std::move(across)), 16);
    const ImageRef y = gaussianBlur(Image::fromPixels(4, n, 16, std::move(down)), 16);
    ASSERT_TRUE(x && y);
    for (int i = 0; i < n; ++i) ASSERT_EQ(x->pixel(i, 2), y->pixel(2, i)) << i;
}

TEST(GaussianBlurTest, BoxesAddUpToTheRequestedVariance) {
    for (double sigma : {1.0, 2.5, 10.0, 33.3, 400.0}) {
        const BoxRadii radii = boxRadiiForSigma(sigma);
        double variance = 0;
        for (int r : radii.r) variance += ((2.0 * r + 1) * (2.0 * r + 1) - 1) / 12;
        EXPECT_NEAR(std::sqrt(variance), sigma, 0.1 * sigma + 0.5) << sigma;
    }
}

TEST(GaussianBlurTest, KeepsTheExtentAndReadsPaddedRows) {
    std::vector<std::uint8_t> px(120 * 90 * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) {
        storePixel(&px[i], Rgba8{std::uint8_t(i * 7 % 251), std::uint8_t(i % 13 * 19), 0, 255});
    }
    const ImageRef source = Image::fromPixels(120, 90, 480, std::move(px));
    const ImageRef part = crop(source, Rect{10, 20, 50, 40});  // a view with 480-byte rows
    ASSERT_TRUE(part);
    const ImageRef packed = Image::fromPixels(50, 40, 200, part->packedPixels(), part->extent());
    const ImageRef a = gaussianBlur(part, 6);
    const ImageRef b = gaussianBlur(packed, 6);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->extent(), (Rect{10, 20, 50, 40}));
    EXPECT_EQ(a->packedPixels(), b->packedPixels());
    EXPECT_NE(a->packedPixels(), part->packedPixels());
}

TEST(GaussianBlurTest, RefusesBadArguments) {
    const ImageRef image = Image::solid(4, 4, {});
    EXPECT_FALSE(gaussianBlur(nullptr, 3));
    EXPECT_FALSE(gaussianBlur(image, -0.5));
    EXPECT_FALSE(gaussianBlur(image, std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(gaussianBlur(image, std::numeric_limits<double>::infinity()));
}

}  // namespace
}  // namespace platform
