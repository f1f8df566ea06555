/*
 * Tests the image helpers of GeneralFuncs: the output extent of LanczosScale, the size and radius
 * of GaussianBlur, and the pixel size, row padding and partial edge coverage of HalfBlackImage. It
 * also checks that each of the three refuses null or bad numbers with an empty ImageRef, and that
 * SharedCIContext returns one context that renders. Parameterised suites carry worked sizes, and
 * single tests cover edges and refusals.
 */
#include "src/config/general_funcs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

#include "platform/imaging/imaging_context.h"
#include "tests/support/test_images.h"

namespace vantorel {
namespace {

using platform::ImageRef;
using platform::Rect;
using platform::Rgba8;

// One scaling case: the source size in pixels, the factor, and the extent expected after scaling.
struct LanczosCase {
    int width, height;
    double scale;
    double extentWidth, extentHeight;
    friend std::ostream& operator<<(std::ostream& os, const LanczosCase& c) {
        return os << c.width << "x" << c.height << " by " << c.scale;
    }
};

class GeneralFuncsLanczosTest : public testing::TestWithParam<LanczosCase> {};

TEST_P(GeneralFuncsLanczosTest, AspectRatioWidensTheExtent) {
    const auto& c = GetParam();
    const ImageRef out =
        GeneralFuncs::LanczosScale(platform::Image::solid(c.width, c.height, {9, 8, 7, 255}), c.scale);
    ASSERT_TRUE(out);
    EXPECT_NEAR(out->extent().width(), c.extentWidth, 1e-9);
    EXPECT_NEAR(out->extent().height(), c.extentHeight, 1e-9);
    EXPECT_EQ(out->width(), int(std::lround(c.extentWidth)));
    EXPECT_EQ(out->height(), int(std::lround(c.extentHeight)));
    // A solid source must keep its colour at the centre pixel after resampling.
    EXPECT_EQ(out->pixel(out->width() / 2, out->height() / 2), (Rgba8{9, 8, 7, 255}));
}

// Height is source height times scale, and width is source width times scale times the aspect
// ratio. For 2000 x 1000 by 0.3 that gives height 300 and width 600 x 2 = 1200. For 1000 x 2000 by
// 0.5 it gives height 1000 and width 500 x 0.5 = 250.
INSTANTIATE_TEST_SUITE_P(Cases, GeneralFuncsLanczosTest,
                         testing::Values(LanczosCase{2000, 1000, 0.3, 1200, 300},
                                         LanczosCase{1000, 1000, 0.3, 300, 300},
                                         LanczosCase{1000, 2000, 0.5, 250, 1000}));

TEST(GeneralFuncsTest, LanczosScaleRefusesBadInput) {
    const ImageRef image = platform::Image::solid(10, 10, {});
    // A null image, and factors that are zero, negative, infinite or NaN, all give an empty
    // result.
    EXPECT_FALSE(GeneralFuncs::LanczosScale(nullptr, 0.5));
    for (double bad :
         {0.0, -0.3, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_FALSE(GeneralFuncs::LanczosScale(image, bad)) << bad;
    }
}

TEST(GeneralFuncsTest, GaussianBlurKeepsSizeAndRefusesBadInput) {
    const ImageRef image = platform::Image::solid(30, 20, {0, 0, 40, 255});
    const ImageRef out = GeneralFuncs::GaussianBlur(image, 8);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->extent(), image->extent());
    // Blurring a single colour leaves even the corner pixel unchanged, so the border is not pulled
    // toward anything outside the image.
    EXPECT_EQ(out->pixel(0, 0), (Rgba8{0, 0, 40, 255}));
    EXPECT_FALSE(GeneralFuncs::GaussianBlur(nullptr, 8));
    // A negative radius and a NaN radius are refused just like a null image.
    EXPECT_FALSE(GeneralFuncs::GaussianBlur(image, -1));
    EXPECT_FALSE(GeneralFuncs::GaussianBlur(image, std::numeric_limits<double>::quiet_NaN()));
}

// The radius reaches the blur: one sigma (half the radius) right of a white-to-black edge the
// picture keeps 1 - Phi(1) of the white, about 40 of 255.
TEST(GeneralFuncsTest, GaussianBlurPassesItsRadiusOn) {
    for (const double radius : {8.0, 24.0}) {
        const int edge = 60;
        const ImageRef out =
            GeneralFuncs::GaussianBlur(platform::test_images::stepEdgeImage(120, 4, edge), radius);
        ASSERT_TRUE(out);
        // Sigma is half the radius, and x sits one sigma right of the edge at 60; for radius 8, x
        // is 64. The 0.5 in the expected value moves the sample to the pixel's centre, and the
        // tolerance is 4 of 255.
        const int x = edge + int(radius / 2);
        EXPECT_NEAR(out->pixel(x, 2).r,
                    255 * 0.5 * std::erfc((0.5 + radius / 2) / (radius / 2) / std::sqrt(2.0)), 4)
            << "radius " << radius;
    }
}

// Requested size, the whole pixel size it rounds up to, and the padded row length in bytes.
struct HalfBlackCase {
    double width, height;
    int pixelsWide, pixelsHigh;
    std::size_t bytesPerRow;
    friend std::ostream& operator<<(std::ostream& os, const HalfBlackCase& c) {
        return os << c.width << "x" << c.height;
    }
};

class HalfBlackImageTest : public testing::TestWithParam<HalfBlackCase> {};

// The fill covers (0, 0, width, height); a pixel of the last column or row gets the part of
// half-black that lies inside the unrounded size.
TEST_P(HalfBlackImageTest, HalfBlackWithPaddedRowsAndPartialEdges) {
    const auto& c = GetParam();
    const ImageRef image = GeneralFuncs::HalfBlackImage(c.width, c.height);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), c.pixelsWide);
    EXPECT_EQ(image->height(), c.pixelsHigh);
    EXPECT_EQ(image->bytesPerRow(), c.bytesPerRow);
    EXPECT_EQ(image->extent(), (Rect{0, 0, double(c.pixelsWide), double(c.pixelsHigh)}));
    for (int y = 0; y < image->height(); ++y)
        for (int x = 0; x < image->width(); ++x) {
            // A pixel's coverage is its overlap with the unrounded size, capped at 1. For the 3 x
            // 2.25 case, row 2 is covered 0.25 high, which gives alpha round(0.25 x 0.5 x 255) =
            // 32.
            const double cover = std::min(1.0, c.width - x) * std::min(1.0, c.height - y);
            const auto alpha = std::uint8_t(std::lround(cover * 0.5 * 255));
            ASSERT_EQ(image->pixel(x, y), (Rgba8{0, 0, 0, alpha})) << x << "," << y;
        }
}

// Rows are 4 bytes per pixel rounded up to a multiple of 16. So 101 pixels take 404 bytes, padded
// to 416; 5 pixels take 20, padded to 32; 1 or 3 pixels take 16.
INSTANTIATE_TEST_SUITE_P(Cases, HalfBlackImageTest,
                         testing::Values(HalfBlackCase{256, 256, 256, 256, 1024},
                                         HalfBlackCase{100.5, 10, 101, 10, 416},
                                         HalfBlackCase{3, 2.25, 3, 3, 16}, HalfBlackCase{1, 1, 1, 1, 16},
                                         HalfBlackCase{4.5, 4.5, 5, 5, 32}));

TEST(GeneralFuncsTest, HalfBlackEveryPixelOfAWholeSizeIsHalfOpaque) {
    const ImageRef image = GeneralFuncs::HalfBlackImage(256, 256);
    ASSERT_TRUE(image);
    // A fully covered pixel has alpha lround(127.5) = 128.
    EXPECT_EQ(image->pixel(0, 0), (Rgba8{0, 0, 0, 128}));
    EXPECT_EQ(image->pixel(255, 255), (Rgba8{0, 0, 0, 128}));
    // 100.5 wide: the last column is half covered, the one before it fully.
    const ImageRef odd = GeneralFuncs::HalfBlackImage(100.5, 10);
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->pixel(99, 9).a, 128);
    EXPECT_EQ(odd->pixel(100, 9).a, 64);
}

TEST(GeneralFuncsTest, HalfBlackImageRefusesSizesItCannotMake) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Zero, negative, NaN, infinite and oversized dimensions all give an empty image. The
    // oversized ones include single huge sides and products such as 1e6 x 1e6.
    const double cases[][2] = {{0, 10},    {10, 0},    {-3, 10},   {-0.5, 10}, {nan, 10},  {10, inf},
                               {-inf, 10}, {1e19, 10}, {1e300, 1}, {4e18, 1},  {3e9, 3e9}, {1e6, 1e6}};
    for (const auto& c : cases)
        EXPECT_FALSE(GeneralFuncs::HalfBlackImage(c[0], c[1])) << c[0] << " x " << c[1];
    // A fraction above zero still makes one pixel.
    EXPECT_TRUE(GeneralFuncs::HalfBlackImage(0.25, 0.25));
}

TEST(GeneralFuncsTest, SharedContextIsOneAndRenders) {
    platform::ImagingContext& a = GeneralFuncs::SharedCIContext();
    platform::ImagingContext& b = GeneralFuncs::SharedCIContext();
    // Two calls return the same object, and that object renders a 3 x 3 half-black image.
    EXPECT_EQ(&a, &b);
    EXPECT_TRUE(a.render(GeneralFuncs::HalfBlackImage(3, 3)));
}

}  // namespace
}  // namespace vantorel
