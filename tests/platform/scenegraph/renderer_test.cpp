/*
 * Tests of the software scene renderer. The fixture sets up a 20 x 10 point view on an opaque blue
 * background, with a camera whose field of view is 8 and which stands so that exactly one unit of
 * height fills the view. Planes are added under the root node, and the rendered images are checked
 * pixel by pixel for coverage, scale, partial renders, depth order, rounded corners, material
 * blending, background and layer contents, and perspective. The text tests lay out strings with a
 * system font and are skipped where no font answers the name.
 */
#include "platform/scenegraph/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/scenegraph/plane.h"
#include "platform/scenegraph/text.h"

namespace platform {
namespace {

// A 20 x 10 point view whose camera sees exactly 1 unit of height: one unit is 10 points.
class RendererTest : public ::testing::Test {
protected:
    RendererTest() : view(Rect{0, 0, 20, 10}) {
        view.scene = std::make_shared<Scene>();
        view.pointOfView = Node::make();
        view.pointOfView->camera = std::make_shared<Camera>();
        view.pointOfView->camera->fieldOfView = 8;
        // At a distance of 0.5 / tan(4°), half a unit above and below the axis spans the 8 degree
        // field, so 1 unit of height fills the 10 points.
        view.pointOfView->position = {0, 0, 0.5 / std::tan(4 * std::numbers::pi / 180)};
        view.backgroundColor = Color{0, 0, 1, 1};
    }

    // A plane of w x h units at (x, y, z) with one colour.
    std::shared_ptr<Plane> addPlane(double w, double h, Vector3 at, Color color) {
        auto plane = std::make_shared<Plane>(w, h);
        plane->firstMaterial()->diffuse.contents = color;
        auto node = Node::make(plane);
        node->position = at;
        view.scene->rootNode->addChildNode(node);
        return plane;
    }

    ImageRef render(double scale = 1) {
        auto image = renderSceneView(view, scale);
        EXPECT_TRUE(image);
        return image;
    }

    SceneView view;
};

constexpr Rgba8 kRed{255, 0, 0, 255};
constexpr Rgba8 kGreen{0, 255, 0, 255};
constexpr Rgba8 kBlue{0, 0, 255, 255};

TEST_F(RendererTest, APlaneColoursExactlyThePixelsItCovers) {
    // 0.8 x 0.4 units at (0.5, 0.1): columns 10 + 5 - 4 = 11 ... 18, rows from the top 5 - 1 - 2 = 2 ... 5.
    addPlane(0.8, 0.4, {0.5, 0.1, 0}, Color{1, 0, 0, 1});
    const auto image = render();
    ASSERT_EQ(image->width(), 20);
    ASSERT_EQ(image->height(), 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            // The plane spans columns 11 to 18 and rows 2 to 5, so the upper bounds here are
            // exclusive.
            const bool inside = x >= 11 && x < 19 && y >= 2 && y < 6;
            EXPECT_EQ(image->pixel(x, y), inside ? kRed : kBlue) << x << "," << y;
        }
}

TEST_F(RendererTest, ScaleMultipliesThePixels) {
    addPlane(0.8, 0.4, {0.5, 0.1, 0}, Color{1, 0, 0, 1});
    // Scale 2 doubles the image to 40 x 20, so the plane now covers columns 22 to 37 and rows 4 to
    // 11.
    const auto image = render(2);
    ASSERT_EQ(image->width(), 40);
    EXPECT_EQ(image->pixel(22, 4), kRed);
    EXPECT_EQ(image->pixel(21, 4), kBlue);
    EXPECT_EQ(image->pixel(37, 11), kRed);
    EXPECT_EQ(image->pixel(38, 11), kBlue);
}

// A part is exactly that part of the whole picture, also where it reaches past the edges.
TEST_F(RendererTest, APartIsTheSamePixelsAsTheWhole) {
    addPlane(0.8, 0.4, {0.5, 0.1, 0}, Color{1, 0, 0, 1});
    // A half-transparent green plane, a little nearer, overlaps the left side so that the parts
    // also check blending.
    addPlane(0.5, 0.5, {-0.6, -0.2, 0.1}, Color{0, 1, 0, 0.5});
    const auto whole = render(2);
    for (const PixelRegion part :
         {PixelRegion{5, 3, 30, 17}, PixelRegion{-4, -2, 12, 25}, PixelRegion{0, 0, 40, 20}}) {
        const auto image = renderSceneViewPart(view, 2, part);
        ASSERT_TRUE(image);
        const int x0 = std::max(0, part.x0), y0 = std::max(0, part.y0);
        // A part is clipped to the image, so x 0 to 12 is all that remains of -4 to 12.
        ASSERT_EQ(image->width(), std::min(40, part.x1) - x0);
        ASSERT_EQ(image->height(), std::min(20, part.y1) - y0);
        for (int y = 0; y < image->height(); ++y)
            for (int x = 0; x < image->width(); ++x)
                ASSERT_EQ(image->pixel(x, y), whole->pixel(x + x0, y + y0)) << x << "," << y;
    }
    // A region lying wholly beyond the right edge gives no image.
    EXPECT_FALSE(renderSceneViewPart(view, 2, PixelRegion{40, 0, 50, 20})) << "nothing of the view";
}

TEST_F(RendererTest, NearerPlanesCoverFartherOnesWhateverTheTreeOrder) {
    addPlane(1, 1, {0, 0, 0.2}, Color{0, 1, 0, 1});  // nearer, added first
    addPlane(2, 1, {0, 0, 0}, Color{1, 0, 0, 1});
    const auto image = render();
    EXPECT_EQ(image->pixel(10, 5), kGreen);
    // At column 1, only the wider red plane is there to show.
    EXPECT_EQ(image->pixel(1, 5), kRed);
}

TEST_F(RendererTest, RoundedCornersLeaveTheCornerPixelsToWhatLiesBehind) {
    auto plane = addPlane(2, 1, {0, 0, 0}, Color{1, 0, 0, 1});
    plane->cornerRadius = 0.3;  // 3 pixels
    const auto image = render();
    EXPECT_EQ(image->pixel(0, 0), kBlue);
    EXPECT_EQ(image->pixel(19, 9), kBlue);
    EXPECT_EQ(image->pixel(0, 5), kRed);  // the straight edge keeps its pixels
    EXPECT_EQ(image->pixel(10, 0), kRed);
    EXPECT_EQ(image->pixel(3, 3), kRed);
    // The rounded edge is anti-aliased: a pixel on it mixes both.
    const Rgba8 edge = image->pixel(0, 1);
    EXPECT_GT(edge.r, 0);
    EXPECT_GT(edge.b, 0);
}

TEST_F(RendererTest, MaterialPropertiesTintAddAndFade) {
    struct Case {
        const char* what;
        Color diffuse;
        std::optional<Color> multiply;
        double multiplyIntensity;
        std::optional<Color> emission;
        double emissionIntensity;
        double transparency;
        Rgba8 expected;  // over opaque blue
    };
    // Black multiply at intensity 0.5 halves white to 128. Emission of white at 0.5 adds 128 to
    // black, and its zero alpha is ignored. Red at transparency 0.5 over blue gives 128, 0, 128.
    const std::vector<Case> cases = {
        {"diffuse only", {1, 1, 1, 1}, {}, 1, {}, 1, 1, {255, 255, 255, 255}},
        {"multiply tints", {1, 1, 1, 1}, Color{1, 0.5, 0, 1}, 1, {}, 1, 1, {255, 128, 0, 255}},
        {"multiply at half intensity", {1, 1, 1, 1}, Color{0, 0, 0, 1}, 0.5, {}, 1, 1, {128, 128, 128, 255}},
        {"emission adds its colour, not its alpha",
         {0, 0, 0, 1},
         {},
         1,
         Color{1, 1, 1, 0},
         0.5,
         1,
         {128, 128, 128, 255}},
        {"transparency fades", {1, 0, 0, 1}, {}, 1, {}, 1, 0.5, {128, 0, 128, 255}},
    };
    for (const auto& c : cases) {
        view.scene = std::make_shared<Scene>();
        auto plane = addPlane(2, 1, {0, 0, 0}, c.diffuse);
        auto& m = *plane->firstMaterial();
        if (c.multiply) m.multiply.contents = *c.multiply;
        m.multiply.intensity = c.multiplyIntensity;
        if (c.emission) m.emission.contents = *c.emission;
        m.emission.intensity = c.emissionIntensity;
        m.transparency = c.transparency;
        // The pixel at the centre of the view, well inside the plane.
        const Rgba8 p = render()->pixel(10, 5);
        EXPECT_NEAR(p.r, c.expected.r, 1) << c.what;
        EXPECT_NEAR(p.g, c.expected.g, 1) << c.what;
        EXPECT_NEAR(p.b, c.expected.b, 1) << c.what;
        // Alpha is compared exactly because the blue background is opaque, so every result is
        // opaque.
        EXPECT_EQ(p.a, c.expected.a) << c.what;
    }
}

// An image of four 2 x 2 quadrants: red, green / blue, white.
ImageRef quadrants() {
    std::vector<std::uint8_t> px(16 * 4);
    // Pixels are stored row by row, 4 per row and 4 bytes each.
    auto put = [&](int x, int y, Rgba8 c) { storePixel(&px[std::size_t(y * 4 + x) * 4], c); };
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            put(x, y, y < 2 ? (x < 2 ? kRed : kGreen) : (x < 2 ? kBlue : Rgba8{255, 255, 255, 255}));
    // 16 bytes per row: 4 pixels with no padding.
    return Image::fromPixels(4, 4, 16, std::move(px));
}

TEST_F(RendererTest, TheBackgroundFillsTheViewThroughItsContentsTransform) {
    view.scene->background->contents = quadrants();
    auto image = render();
    EXPECT_EQ(image->pixel(0, 0), kRed);
    EXPECT_EQ(image->pixel(19, 0), kGreen);
    EXPECT_EQ(image->pixel(0, 9), kBlue);
    // Scaled by 0.25, the view shows only the top-left quarter of the picture: all red.
    view.scene->background->contentsTransform = scaleMatrix(0.25, 0.25, 0.25);
    image = render();
    EXPECT_EQ(image->pixel(0, 0), kRed);
    EXPECT_EQ(image->pixel(19, 9), kRed);
}

TEST_F(RendererTest, ALayerWithResizeAspectShowsTheSurfaceCentredWithClearBars) {
    auto layer = std::make_shared<Layer>();
    // The layer is four times as wide as it is tall.
    layer->frame = Rect{0, 0, 40, 10};  // 4:1
    layer->contentsGravity = ContentsGravity::ResizeAspect;
    layer->contents = std::make_shared<Surface>(Image::solid(10, 10, kRed));
    auto plane = addPlane(2, 1, {0, 0, 0}, Color{});
    plane->firstMaterial()->diffuse.contents = layer;
    const auto image = render();
    // A square picture in a 4:1 layer covers the middle quarter of the plane.
    EXPECT_EQ(image->pixel(10, 5), kRed);
    // The plane is 20 pixels wide, so its middle quarter spans x from 7.5 to 12.5: columns 8 to 12
    // are red, while 6 and 13 show the blue behind.
    EXPECT_EQ(image->pixel(8, 5), kRed);
    EXPECT_EQ(image->pixel(6, 5), kBlue);
    EXPECT_EQ(image->pixel(13, 5), kBlue);
}

TEST_F(RendererTest, APictureMetOneToOneIsCopiedExactlyAlsoWhenShifted) {
    // The plane fills the view at 1 picture pixel per view pixel; moving the camera by a
    // whole number of pixels shifts the copy and shows the background beside it.
    std::vector<std::uint8_t> px(20 * 10 * 4);
    // The red channel holds the pixel's index, 0 to 199, so each pixel is told apart from the
    // others.
    for (std::size_t i = 0; i < px.size(); i += 4) storePixel(&px[i], Rgba8{std::uint8_t(i / 4), 0, 0, 255});
    const auto picture = Image::fromPixels(20, 10, 80, px);
    auto plane = addPlane(2, 1, {0, 0, 0}, Color{});
    plane->firstMaterial()->diffuse.contents = picture;
    auto image = render();
    EXPECT_EQ(image->packedPixels(), picture->packedPixels());
    view.pointOfView->position.x = -0.3;  // 3 pixels: the picture moves right
    image = render();
    EXPECT_EQ(image->pixel(2, 4), kBlue);
    // Shifted 3 pixels to the right, picture column 0 lands on image column 3, and column 16 on
    // 19.
    EXPECT_EQ(image->pixel(3, 4), picture->pixel(0, 4));
    EXPECT_EQ(image->pixel(19, 9), picture->pixel(16, 9));
}

TEST_F(RendererTest, APlaneTurnedAwayIsDrawnInPerspective) {
    auto plane = addPlane(1, 1, {0, 0, 0}, Color{1, 0, 0, 1});
    view.scene->rootNode->childNodes().front()->rotation = {0, 1, 0, 1.2};  // about the y axis
    const auto image = render();
    EXPECT_EQ(image->pixel(10, 5), kRed);
    // Unturned, the 1 unit plane would cover columns 5 to 14; turned, even column 5 shows the
    // background.
    EXPECT_EQ(image->pixel(5, 5), kBlue);  // foreshortened: narrower than 1 unit
    EXPECT_EQ(image->pixel(15, 5), kBlue);
}

TEST(TextTest, LaysOutWithTheFontsMetricsAndIsDrawn) {
    const auto font = Font::named("Arial", 1);
    if (!font) GTEST_SKIP() << "no font answers Arial here";
    const Text wide("WWWW", font), narrow("iiii", font);
    EXPECT_GT(wide.textWidth(), narrow.textWidth());
    // The line height is ascent minus descent; with a size-1 font the test expects it to be
    // between 0.9 and 1.5.
    EXPECT_NEAR(wide.textHeight(), font->ascent() - font->descent(), 1e-12);
    EXPECT_GT(wide.textHeight(), 0.9);
    EXPECT_LT(wide.textHeight(), 1.5);
    const auto coverage = wide.coverage(32);
    ASSERT_TRUE(coverage);
    int inked = 0;
    for (int y = 0; y < coverage->height(); ++y)
        for (int x = 0; x < coverage->width(); ++x) inked += coverage->pixel(x, y).a > 128;
    // Pixels with alpha above 128 count as inked; at least a tenth of the coverage image should be
    // ink.
    EXPECT_GT(inked, coverage->width() * coverage->height() / 10);
}

TEST(TextTest, LineFeedsStackLinesUpwardFromTheLastBaseline) {
    const auto font = Font::named("Arial", 1);
    if (!font) GTEST_SKIP() << "no font answers Arial here";
    const double line = font->ascent() - font->descent();
    struct Case {
        const char* text;
        std::size_t lines;
    };
    // A trailing line feed adds no line, while an empty line between two others counts as one.
    for (const Case c : {Case{"ab", 1}, Case{"ab\nWWWW", 2}, Case{"ab\nWWWW\n", 2}, Case{"a\n\nb", 3}}) {
        const Text text(c.text, font);
        ASSERT_EQ(text.lines().size(), c.lines) << c.text;
        EXPECT_NEAR(text.textHeight(), double(c.lines) * line, 1e-12) << c.text;
        // The lowest point is the last line's descent, so further lines stack upward from that
        // baseline.
        EXPECT_NEAR(text.boundingMin().y, font->descent(), 1e-12);
        EXPECT_NEAR(text.boundingMax().y - text.boundingMin().y, text.textHeight(), 1e-12);
    }
    // The widest line sets the width, and each line is drawn in its own band.
    const Text two("ii\nWWWW", font);
    EXPECT_NEAR(two.textWidth(), font->advance("WWWW"), 1e-12);
    const auto coverage = two.coverage(32);
    ASSERT_TRUE(coverage);
    // Each of the two lines gets half the height, with the first line, "ii", in the top half.
    const int half = coverage->height() / 2;
    auto inkedRight = [&](int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = coverage->width() / 2; x < coverage->width(); ++x)
                n += coverage->pixel(x, y).a > 128;
        return n;
    };
    EXPECT_EQ(inkedRight(0, half), 0);  // "ii" is narrow
    EXPECT_GT(inkedRight(half, coverage->height()), 0);
}

TEST(TextTest, AFontNobodyAnswersForIsAbsent) {
    EXPECT_FALSE(Font::named("NoSuchFontFamilyAnywhere", 1));
    // An empty family name gives no font either.
    EXPECT_FALSE(Font::named("", 1));
}

}  // namespace
}  // namespace platform
