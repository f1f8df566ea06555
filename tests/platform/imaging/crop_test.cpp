/*
 * Checks crop on a picture whose pixel at (x, y) holds x in red and y in green, so each cropped
 * pixel shows where it came from. The cases expect the crop's extent to be the rectangle's
 * intersection with the picture, and its pixel grid to cover that extent with whole pixels.
 * Rectangles stay in the source's coordinates, and there is no image when nothing overlaps.
 */
#include "platform/imaging/crop.h"

#include <gtest/gtest.h>

#include <ostream>

#include "tests/support/test_images.h"

namespace platform {
namespace {

// Blue is 0 here, and every coordinate below 200 fits the red and green bytes exactly.
ImageRef coordinates(int w, int h) { return test_images::coordinateImage(w, h, 0); }

struct CropCase {
    Rect rect;
    Rect extent;  // expected extent
    // Pixel counts, which exceed the extent at fractional edges: 10.5 to 12.5 touches pixels 10,
    // 11 and 12, so 3 wide.
    int width, height;
    int firstX, firstY;  // source coordinates of the crop's pixel (0, 0)
    friend std::ostream& operator<<(std::ostream& os, const CropCase& c) {
        return os << "(" << c.rect.minX() << ", " << c.rect.minY() << ", " << c.rect.width() << ", "
                  << c.rect.height() << ")";
    }
};

class CropCaseTest : public testing::TestWithParam<CropCase> {};

TEST_P(CropCaseTest, ExtentIsTheIntersectionAndPixelsComeFromUnderIt) {
    const auto& c = GetParam();
    const ImageRef part = crop(coordinates(200, 100), c.rect);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->extent(), c.extent);
    EXPECT_EQ(part->width(), c.width);
    EXPECT_EQ(part->height(), c.height);
    EXPECT_EQ(part->pixel(0, 0), (Rgba8{std::uint8_t(c.firstX), std::uint8_t(c.firstY), 0, 255}));
    // The last pixel shows the grid runs on without gaps: over a corner, crop pixel (14, 4) must
    // hold source (14, 4).
    const Rgba8 last = part->pixel(c.width - 1, c.height - 1);
    EXPECT_EQ(last.r, c.firstX + c.width - 1);
    EXPECT_EQ(last.g, c.firstY + c.height - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CropCaseTest,
    testing::Values(CropCase{{10, 20, 30, 40}, {10, 20, 30, 40}, 30, 40, 10, 20},     // inside
                    CropCase{{-5, -5, 20, 10}, {0, 0, 15, 5}, 15, 5, 0, 0},           // over a corner
                    CropCase{{190, 90, 50, 50}, {190, 90, 10, 10}, 10, 10, 190, 90},  // over the far corner
                    CropCase{{10.5, 3.25, 2, 1}, {10.5, 3.25, 2, 1}, 3, 2, 10, 3},    // fractional
                    CropCase{{-100, -100, 1000, 1000}, {0, 0, 200, 100}, 200, 100, 0, 0}));  // all of it

TEST(CropTest, CropOfACropUsesTheSameCoordinates) {
    const ImageRef first = crop(coordinates(200, 100), Rect{50, 30, 100, 50});
    // The second rectangle is in the source's coordinates, inside the first crop's 50 to 150 by 30
    // to 80.
    const ImageRef second = crop(first, Rect{60, 40, 10, 10});
    ASSERT_TRUE(second);
    EXPECT_EQ(second->extent(), (Rect{60, 40, 10, 10}));
    EXPECT_EQ(second->pixel(0, 0), (Rgba8{60, 40, 0, 255}));
    // Outside the first crop, even though inside the original picture.
    EXPECT_FALSE(crop(first, Rect{0, 0, 40, 20}));
}

TEST(CropTest, NoOverlapGivesNoImage) {
    const ImageRef image = coordinates(20, 10);
    EXPECT_FALSE(crop(image, Rect{20, 0, 5, 5}));  // touches the right edge only
    EXPECT_FALSE(crop(image, Rect{3, 3, 0, 4}));
    EXPECT_FALSE(crop(nullptr, Rect{0, 0, 1, 1}));
}

}  // namespace
}  // namespace platform
