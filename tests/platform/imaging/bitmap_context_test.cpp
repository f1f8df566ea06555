#include "platform/imaging/bitmap_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace platform {
namespace {

TEST(BitmapContextTest, RefusesSizesItCannotHold) {
    constexpr std::int64_t big = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::int64_t w, h, bytesPerRow;
    };
    for (const Case& c :
         {Case{0, 10, 0}, Case{10, 0, 0}, Case{-4, 10, 0}, Case{10, 10, 39}, Case{10, 10, -40},
          Case{big, 1, 0}, Case{1, big, 0}, Case{100000, 100000, 0}, Case{10, 10, big}}) {
        EXPECT_FALSE(BitmapContext::create(c.w, c.h, c.bytesPerRow))
            << c.w << " x " << c.h << " / " << c.bytesPerRow;
    }
    const auto context = BitmapContext::create(10, 3, 48);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->bytesPerRow(), 48u);
    EXPECT_EQ(context->pixel(9, 2), (Rgba8{0, 0, 0, 0}));
}

// Small bitmaps come from the heap, which hands back memory a bitmap just drawn into; large
// ones from pages of their own. Either way a new context starts fully transparent.
TEST(BitmapContextTest, ANewContextIsTransparentWhereverItsMemoryComesFrom) {
    for (const int side : {16, 1024}) {
        SCOPED_TRACE(side);
        for (int round = 0; round < 2; ++round) {
            auto context = BitmapContext::create(side, side);
            ASSERT_TRUE(context);
            const std::uint8_t* bytes = context->data();
            EXPECT_TRUE(std::all_of(bytes, bytes + std::size_t(side) * side * 4,
                                    [](std::uint8_t b) { return b == 0; }))
                << "round " << round;
            context->setFillColor(1, 0.5, 0.25, 1);
            context->fillRect(Rect{0, 0, double(side), double(side)});
            const ImageRef taken = context->takeImage(true);
            ASSERT_TRUE(taken);
            EXPECT_EQ(taken->pixel(side - 1, side - 1).a, 255);
        }
    }
}

TEST(BitmapContextTest, EdgesArePartlyCoveredByArea) {
    auto context = BitmapContext::create(3, 3);
    ASSERT_TRUE(context);
    context->setFillColor(1, 1, 1, 1);
    context->fillRect(Rect{0.5, 0.5, 1, 1});  // a quarter of each of four pixels
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            const std::uint8_t expected = (x < 2 && y < 2) ? 64 : 0;  // 0.25 * 255 = 63.75
            EXPECT_EQ(context->pixel(x, y), (Rgba8{expected, expected, expected, expected})) << x << "," << y;
        }
}

TEST(BitmapContextTest, FillsCompositeSourceOver) {
    auto context = BitmapContext::create(2, 1);
    ASSERT_TRUE(context);
    context->setFillColor(1, 0, 0, 1);
    context->fillRect(Rect{0, 0, 2, 1});
    context->setFillColor(0, 0, 1, 0.5);
    context->fillRect(Rect{1, 0, 1, 1});
    EXPECT_EQ(context->pixel(0, 0), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(context->pixel(1, 0), (Rgba8{128, 0, 128, 255}));  // half blue over red
}

// An opaque colour replaces the pixels it covers whole, whatever was there, and blends only
// at its partly covered edges.
TEST(BitmapContextTest, AnOpaqueFillReplacesWholePixelsAndBlendsItsEdges) {
    auto context = BitmapContext::create(3, 1);
    ASSERT_TRUE(context);
    context->setFillColor(0, 0, 1, 0.5);
    context->fillRect(Rect{0, 0, 3, 1});
    context->setFillColor(0.2, 0.4, 0.6, 1);
    context->fillRect(Rect{0, 0, 2.5, 1});
    EXPECT_EQ(context->pixel(0, 0), (Rgba8{51, 102, 153, 255}));
    EXPECT_EQ(context->pixel(1, 0), (Rgba8{51, 102, 153, 255}));
    // Half of the colour over the half-transparent blue (0, 0, 128, 128 premultiplied).
    EXPECT_EQ(context->pixel(2, 0), (Rgba8{26, 51, 141, 192}));
}

// A picture drawn over the context: its opaque pixels replace what was there, its translucent
// ones blend over it, in one row that mixes both.
TEST(BitmapContextTest, DrawnPicturesReplaceWithOpaquePixelsAndBlendTheOthers) {
    auto context = BitmapContext::create(4, 1);
    ASSERT_TRUE(context);
    context->setFillColor(1, 0, 0, 1);
    context->fillRect(Rect{0, 0, 4, 1});
    std::vector<std::uint8_t> row(16);
    const Rgba8 colours[] = {{0, 0, 255, 255}, {0, 0, 128, 128}, {0, 255, 0, 255}, {0, 0, 0, 0}};
    for (int i = 0; i < 4; ++i) storePixel(&row[std::size_t(i) * 4], colours[i]);
    const auto picture = Image::fromPixels(4, 1, 16, row);
    ASSERT_TRUE(picture);
    context->drawImage(*picture, 0, 0);
    EXPECT_EQ(context->pixel(0, 0), (Rgba8{0, 0, 255, 255}));
    EXPECT_EQ(context->pixel(1, 0), (Rgba8{127, 0, 128, 255}));  // half blue over red
    EXPECT_EQ(context->pixel(2, 0), (Rgba8{0, 255, 0, 255}));
    EXPECT_EQ(context->pixel(3, 0), (Rgba8{255, 0, 0, 255}));  // nothing over red
}

TEST(BitmapContextTest, RestoreBringsBackTheSavedFillColour) {
    auto context = BitmapContext::create(3, 1);
    ASSERT_TRUE(context);
    context->setFillColor(1, 0, 0, 1);
    context->saveGState();
    context->setFillColor(0, 1, 0, 1);
    context->fillRect(Rect{0, 0, 1, 1});
    context->restoreGState();
    context->fillRect(Rect{1, 0, 1, 1});
    context->restoreGState();  // nothing saved: ignored
    context->fillRect(Rect{2, 0, 1, 1});
    EXPECT_EQ(context->pixel(0, 0), (Rgba8{0, 255, 0, 255}));
    EXPECT_EQ(context->pixel(1, 0), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(context->pixel(2, 0), (Rgba8{255, 0, 0, 255}));
}

TEST(BitmapContextTest, OddRectanglesAreClippedOrIgnored) {
    auto context = BitmapContext::create(4, 4);
    ASSERT_TRUE(context);
    context->fillRect(Rect{3, 3, -2, -2});          // the square from (1, 1) to (3, 3)
    context->fillRect(Rect{-100, 3.5, 1000, 100});  // the bottom half-row, clipped
    context->fillRect(Rect{0, 0, std::numeric_limits<double>::quiet_NaN(), 2});
    context->fillRect(Rect{0, 0, std::numeric_limits<double>::infinity(), 2});
    EXPECT_EQ(context->pixel(0, 0).a, 0);
    EXPECT_EQ(context->pixel(1, 1).a, 255);
    EXPECT_EQ(context->pixel(2, 2).a, 255);
    EXPECT_EQ(context->pixel(3, 2).a, 0);
    EXPECT_EQ(context->pixel(0, 3).a, 128);
}

TEST(BitmapContextTest, MakeImageIsASnapshotWithTheSameRows) {
    auto context = BitmapContext::create(5, 2, 32);
    ASSERT_TRUE(context);
    context->fillRect(Rect{0, 0, 5, 2});
    const ImageRef image = context->makeImage();
    context->setFillColor(1, 1, 1, 1);
    context->fillRect(Rect{0, 0, 5, 2});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->bytesPerRow(), 32u);
    EXPECT_EQ(image->extent(), (Rect{0, 0, 5, 2}));
    EXPECT_EQ(image->pixel(4, 1), (Rgba8{0, 0, 0, 255}));
    // The row padding stays untouched.
    for (std::size_t i = 20; i < 32; ++i) EXPECT_EQ(image->row(0)[i], 0) << i;
}

// The same drawing under a clip of overlapping boxes: inside the clip every pixel is the
// one drawn without it (drawn once, though the boxes overlap), outside it keeps what was there.
TEST(BitmapContextTest, AClipLimitsDrawingToItsBoxes) {
    std::vector<std::uint8_t> half(8 * 6 * 4);
    for (std::size_t i = 0; i < half.size(); i += 4) {
        storePixel(&half[i], Rgba8{std::uint8_t(i % 120), 40, 0, 128});
    }
    const ImageRef translucent = Image::fromPixels(8, 6, 8 * 4, half);
    ASSERT_TRUE(translucent);
    auto draw = [&](BitmapContext& c) {
        c.clear();
        c.setFillColor(0.2, 0.4, 0.9, 0.5);
        c.fillRect(Rect{0.5, 1.25, 15, 9.5});
        c.drawImage(*translucent, 3, 2);
    };
    auto unclipped = BitmapContext::create(16, 12);
    auto clipped = BitmapContext::create(16, 12);
    ASSERT_TRUE(unclipped && clipped);
    draw(*unclipped);
    clipped->setFillColor(1, 0, 0, 1);
    clipped->fillRect(Rect{0, 0, 16, 12});
    const std::vector<PixelBox> boxes = {{2, 2, 9, 7}, {5, 4, 14, 10}, {-3, 11, 40, 30}};
    clipped->setClip(boxes);
    draw(*clipped);
    clipped->resetClip();
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool inside = std::any_of(boxes.begin(), boxes.end(), [&](const PixelBox& b) {
                return x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1;
            });
            EXPECT_EQ(clipped->pixel(x, y), inside ? unclipped->pixel(x, y) : (Rgba8{255, 0, 0, 255}))
                << x << "," << y;
        }
    // The clip as the context keeps it: disjoint boxes inside the context, as many pixels.
    clipped->setClip(boxes);
    int area = 0;
    for (const PixelBox& b : clipped->clip()) area += (b.x1 - b.x0) * (b.y1 - b.y0);
    EXPECT_EQ(area, 7 * 5 + 9 * 6 - 4 * 3 + 16 * 1);
    clipped->setClip({});
    EXPECT_TRUE(clipped->clip().empty());
    clipped->fillRect(Rect{0, 0, 16, 12});
    EXPECT_EQ(clipped->pixel(0, 0), (Rgba8{255, 0, 0, 255})) << "an empty clip draws nothing";
}

}  // namespace
}  // namespace platform
