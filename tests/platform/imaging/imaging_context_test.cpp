/*
 * Checks that ImagingContext::render turns an image into a bitmap with packed rows over a given
 * extent, by default the image's integral extent, and leaves pixels transparent where the picture
 * does not reach. A packed image already on the asked grid comes back as the same reference. Null
 * images, bad sizes and a caller's buffer with too short rows are refused.
 */
#include "platform/imaging/imaging_context.h"

#include <gtest/gtest.h>

#include "platform/imaging/crop.h"
#include "tests/support/test_images.h"

namespace platform {
namespace {

// Blue 7 and alpha 255 tell pixels from the picture apart from transparent zeros.
ImageRef numbered(int w, int h) { return test_images::coordinateImage(w, h, 7); }

TEST(ImagingContextTest, RendersTheIntegralExtentIntoPackedRows) {
    const ImagingContext context;
    const ImageRef part = crop(numbered(100, 50), Rect{10.5, 20.25, 5, 3});
    ASSERT_TRUE(part);
    const ImageRef bitmap = context.render(part);
    ASSERT_TRUE(bitmap);
    // 10.5 to 15.5 and 20.25 to 23.25 round out to 6 by 4 pixels, and 6 * 4 bytes make each row.
    EXPECT_EQ(bitmap->extent(), (Rect{10, 20, 6, 4}));
    EXPECT_EQ(bitmap->bytesPerRow(), 24u);
    EXPECT_EQ(bitmap->packedPixels(), part->packedPixels());
    EXPECT_NE(bitmap->storage().bytes, part->storage().bytes);
}

TEST(ImagingContextTest, APackedBitmapOfTheAskedExtentIsNotCopied) {
    const ImagingContext context;
    const ImageRef image = numbered(6, 4);
    EXPECT_EQ(context.render(image), image);
    // Any other grid is a bitmap of its own.
    const ImageRef larger = context.render(image, Rect{0, 0, 7, 4});
    ASSERT_TRUE(larger);
    EXPECT_NE(larger->storage().bytes, image->storage().bytes);
    EXPECT_EQ(larger->pixel(5, 3), image->pixel(5, 3));
}

TEST(ImagingContextTest, OutsideThePictureIsTransparent) {
    const ImagingContext context;
    // Bitmap pixel (i, j) shows picture point (i - 2, j + 2), so bitmap row 2 already lies at y =
    // 4, past the picture.
    const ImageRef bitmap = context.render(numbered(4, 4), Rect{-2, 2, 4, 4});
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->extent(), (Rect{-2, 2, 4, 4}));
    EXPECT_EQ(bitmap->pixel(0, 0), (Rgba8{0, 0, 0, 0}));
    EXPECT_EQ(bitmap->pixel(2, 0), (Rgba8{0, 2, 7, 255}));
    EXPECT_EQ(bitmap->pixel(3, 1), (Rgba8{1, 3, 7, 255}));
    EXPECT_EQ(bitmap->pixel(3, 2), (Rgba8{0, 0, 0, 0}));
}

TEST(ImagingContextTest, RefusesArgumentsThatDoNotFit) {
    const ImagingContext context;
    const ImageRef image = numbered(4, 4);
    std::vector<std::uint8_t> out(64, 0xaa);
    EXPECT_FALSE(context.render(nullptr));
    EXPECT_FALSE(context.render(image, Rect{0, 0, 0, 4}));
    EXPECT_FALSE(context.render(image, Rect{0, 0, 1e12, 1e12}));
    // Rows of 4 pixels need 16 bytes, so 15 is refused.
    EXPECT_FALSE(context.render(image, Rect{0, 0, 4, 4}, out.data(), 15));
    EXPECT_EQ(out[0], 0xaa);  // nothing written
    EXPECT_TRUE(context.render(image, Rect{0, 0, 4, 4}, out.data(), 16));
    EXPECT_EQ(loadPixel(&out[4]).r, 1);  // the second pixel's x
}

}  // namespace
}  // namespace platform
