#include "platform/imaging/lanczos_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

#include "platform/imaging/crop.h"

namespace platform {
namespace {

// Opaque grey ramp: value(x, y) = x along a horizontal ramp, y along a vertical one.
ImageRef ramp(int w, int h, bool horizontal) {
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = px.data() + (std::size_t(y) * w + x) * 4;
            const auto v = std::uint8_t(horizontal ? x : y);
            storePixel(p, Rgba8{v, v, v, 255});
        }
    return Image::fromPixels(w, h, std::size_t(w) * 4, std::move(px));
}

struct ScaleCase {
    int w, h;
    double scale, aspect;
    friend std::ostream& operator<<(std::ostream& os, const ScaleCase& c) {
        return os << c.w << "x" << c.h << " by " << c.scale << " aspect " << c.aspect;
    }
};

class LanczosConstantTest : public testing::TestWithParam<ScaleCase> {};

TEST_P(LanczosConstantTest, ConstantImageStaysExactlyConstant) {
    const auto& c = GetParam();
    const Rgba8 colour = Rgba8::fromStraight(250, 120, 30, 190);
    const ImageRef out = lanczosScale(Image::solid(c.w, c.h, colour), c.scale, c.aspect);
    ASSERT_TRUE(out);
    for (int y = 0; y < out->height(); ++y)
        for (int x = 0; x < out->width(); ++x) ASSERT_EQ(out->pixel(x, y), colour) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Cases, LanczosConstantTest,
                         testing::Values(ScaleCase{160, 100, 0.288, 1.6},  // shrink both ways
                                         ScaleCase{37, 23, 2.5, 1.0},      // enlarge both ways
                                         ScaleCase{200, 20, 0.1, 10.0},    // shrink y, keep x
                                         ScaleCase{20, 200, 3.0, 0.05},    // enlarge y, shrink x
                                         ScaleCase{1, 1, 7.0, 1.0},        // a single pixel
                                         ScaleCase{301, 5, 0.01, 1.0}));   // to almost nothing

TEST(LanczosScaleTest, ExtentIsExactAndPixelsCoverIt) {
    const ImageRef out = lanczosScale(Image::solid(1600, 1000, {0, 0, 0, 255}), 0.288, 1.6);
    ASSERT_TRUE(out);
    EXPECT_DOUBLE_EQ(out->extent().width(), 1600 * 0.288 * 1.6);
    EXPECT_DOUBLE_EQ(out->extent().height(), 1000 * 0.288);
    EXPECT_EQ(out->width(), 738);  // 737.28 rounded up: the partly covered column is a pixel
    EXPECT_EQ(out->height(), 288);
    EXPECT_EQ(out->bytesPerRow(), 738u * 4);
}

TEST(LanczosScaleTest, ScaleOneIsTheIdentity) {
    const ImageRef in = ramp(50, 40, true);
    const ImageRef out = lanczosScale(in, 1.0, 1.0);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->packedPixels(), in->packedPixels());
}

// Resampling a ramp gives the ramp's value at each output pixel's centre mapped back into the
// source. Checked away from the edges, where clamping bends the ramp. Both orientations, so
// that both pass orders (vertical first when shrinking rows, horizontal first otherwise) run.
struct RampCase {
    bool horizontal;
    double scale, aspect;
    friend std::ostream& operator<<(std::ostream& os, const RampCase& c) {
        return os << (c.horizontal ? "horizontal" : "vertical") << " by " << c.scale << " aspect "
                  << c.aspect;
    }
};

class LanczosRampTest : public testing::TestWithParam<RampCase> {};

TEST_P(LanczosRampTest, FollowsTheRampAtMappedCentres) {
    const auto& c = GetParam();
    const int w = 240, h = 240;
    const ImageRef out = lanczosScale(ramp(w, h, c.horizontal), c.scale, c.aspect);
    ASSERT_TRUE(out);
    const double factor = c.horizontal ? c.scale * c.aspect : c.scale;
    const int n = c.horizontal ? out->width() : out->height();
    const double margin = 4.0 / std::min(1.0, factor) + 2;
    for (int j = 0; j < n; ++j) {
        const double expected = (j + 0.5) / factor - 0.5;
        if (expected < margin || expected > 239 - margin) continue;
        const Rgba8 p = c.horizontal ? out->pixel(j, out->height() / 2) : out->pixel(out->width() / 2, j);
        EXPECT_NEAR(p.r, expected, 0.51) << "position " << j;  // within rounding
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LanczosRampTest,
                         testing::Values(RampCase{true, 0.5, 1.0}, RampCase{false, 0.5, 1.0},
                                         RampCase{true, 0.3, 2.0}, RampCase{false, 0.3, 2.0},
                                         RampCase{true, 1.0, 2.0}, RampCase{false, 2.0, 0.5},
                                         RampCase{true, 1.7, 1.0}, RampCase{false, 0.37, 3.0}));

// A picture with detail and transparency everywhere.
ImageRef noise(int w, int h) {
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
    std::uint32_t state = 99;
    for (std::size_t i = 0; i < px.size(); i += 4) {
        state = state * 1664525u + 1013904223u;
        const auto a = std::uint8_t(state >> 24);
        storePixel(&px[i], Rgba8{std::uint8_t(a * ((state >> 8) & 0xff) / 255),
                                 std::uint8_t(a * ((state >> 16) & 0xff) / 255), std::uint8_t(a / 3), a});
    }
    return Image::fromPixels(w, h, std::size_t(w) * 4, std::move(px));
}

TEST(LanczosScaleTest, EveryInstructionPathGivesTheSamePixels) {
    // Sizes that leave tails for the wide loops, sources narrower than a group of taps, and
    // both pass orders.
    const ScaleCase cases[] = {{203, 97, 0.288, 1.6}, {50, 301, 1.9, 0.3}, {5, 3, 4.0, 1.0},
                               {7, 40, 0.5, 2.0},     {129, 2, 0.7, 1.0},  {1, 9, 3.0, 1.0}};
    for (const auto& c : cases) {
        const ImageRef in = noise(c.w, c.h);
        const ImageRef scalar = lanczosScale(in, c.scale, c.aspect, SimdLevel::Scalar);
        const ImageRef sse2 = lanczosScale(in, c.scale, c.aspect, SimdLevel::Sse2);
        const ImageRef avx2 = lanczosScale(in, c.scale, c.aspect, SimdLevel::Avx2);
        ASSERT_TRUE(scalar && sse2 && avx2) << c;
        EXPECT_EQ(sse2->packedPixels(), scalar->packedPixels()) << c;
        EXPECT_EQ(avx2->packedPixels(), scalar->packedPixels()) << c;
    }
}

TEST(LanczosScaleTest, OvershootAtSharpEdgesStaysValidPremultiplied) {
    // Opaque white next to fully transparent: the kernel's negative lobes overshoot both ways.
    std::vector<std::uint8_t> px(64 * 8 * 4, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x) std::fill_n(px.begin() + (y * 64 + x) * 4, 4, 255);
    const ImageRef out = lanczosScale(Image::fromPixels(64, 8, 256, std::move(px)), 1.37, 1.0);
    ASSERT_TRUE(out);
    bool partial = false;
    for (int y = 0; y < out->height(); ++y)
        for (int x = 0; x < out->width(); ++x) {
            const Rgba8 p = out->pixel(x, y);
            ASSERT_LE(p.r, p.a);
            ASSERT_LE(p.g, p.a);
            ASSERT_LE(p.b, p.a);
            partial = partial || (p.a > 0 && p.a < 255);
        }
    EXPECT_TRUE(partial);
}

TEST(LanczosScaleTest, CroppedImageKeepsItsScaledOrigin) {
    const ImageRef part = crop(ramp(400, 300, true), Rect{100, 50, 200, 100});
    ASSERT_TRUE(part);
    const ImageRef out = lanczosScale(part, 0.5, 1.0);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->extent(), (Rect{50, 25, 100, 50}));
    EXPECT_EQ(out->width(), 100);
    // Output pixel 10 covers x = 60 ... 61; its centre maps to source x = 121, halfway between
    // the centres of source pixels 120 and 121 (whose values are 120 and 121).
    EXPECT_NEAR(out->pixel(10, 10).r, 120.5, 0.51);
}

TEST(LanczosScaleTest, RefusesBadArguments) {
    const ImageRef image = Image::solid(10, 10, {0, 0, 0, 255});
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(lanczosScale(nullptr, 0.5, 1.0));
    for (double bad : {0.0, -1.0, inf, nan}) {
        EXPECT_FALSE(lanczosScale(image, bad, 1.0)) << bad;
        EXPECT_FALSE(lanczosScale(image, 0.5, bad)) << bad;
    }
    EXPECT_FALSE(lanczosScale(image, 1e6, 1.0));  // far beyond the pixel limits
    EXPECT_FALSE(lanczosScale(image, 1e300, 1e300));
}

}  // namespace
}  // namespace platform
