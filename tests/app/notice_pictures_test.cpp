// The pictures of the two notice panels, as the bundle's resources hold them: each one is
// stretched over its panel's frame, so it must have the frame's proportions (or its text is
// drawn squeezed) and twice its size in points (or it is blurred on a screen of scale 2).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/imaging/image_file.h"
#include "src/app/notice_views.h"

namespace vantorel {
namespace {

struct NoticePicture {
    const char* asset;
    int width, height;  // the frame the notice view gives it, in points
};

TEST(NoticePictures, EachHoldsTwicePixelsPerPointOfItsFrame) {
    const std::filesystem::path resources =
        std::filesystem::path(VANTOREL_TEST_DIR).parent_path() / "resources";
    for (const NoticePicture& n : {NoticePicture{NoRecordingPermissionView::kAsset, 874, 620},
                                   NoticePicture{ThankYouBannerView::kAsset, 820, 462}}) {
        SCOPED_TRACE(n.asset);
        const platform::ImageRef picture = platform::readImage(resources / (std::string(n.asset) + ".png"));
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->width(), 2 * n.width);
        EXPECT_EQ(picture->height(), 2 * n.height);
    }
}

}  // namespace
}  // namespace vantorel
