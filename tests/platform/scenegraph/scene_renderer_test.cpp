#include "platform/scenegraph/scene_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <variant>
#include <vector>

#include "platform/scenegraph/plane.h"
#include "platform/scenegraph/renderer.h"
#include "platform/scenegraph/scene_view.h"
#include "platform/scenegraph/text.h"

namespace platform {
namespace {

// A 40 x 20 point view (80 x 40 pixels at scale 2) whose camera sees 1 unit of height: a
// picture behind, a screen plane and two rounded, tinted, glowing cards in front.
class SceneRendererTest : public ::testing::Test {
public:
    SceneRendererTest() : view(Rect{0, 0, 40, 20}) {
        view.scene = std::make_shared<Scene>();
        view.pointOfView = Node::make();
        view.pointOfView->camera = std::make_shared<Camera>();
        view.pointOfView->camera->fieldOfView = 8;
        view.pointOfView->position = {0, 0, 0.5 / std::tan(4 * std::numbers::pi / 180)};
        view.scene->background->contents = picture(16, 8, 40);
        view.scene->background->contentsTransform = scaleMatrix(0.8, 0.8, 0.8);
        screen = addPlane(2, 1, {0, 0, 0});
        screen->firstMaterial()->diffuse.contents = picture(80, 40, 200)->markedOpaque();
        for (int i = 0; i < 2; ++i) {
            auto card = addPlane(0.5, 0.3, {-0.6 + 0.7 * i, 0.1, 0.01});
            card->cornerRadius = 0.05;
            auto& m = *card->firstMaterial();
            m.diffuse.contents = picture(20, 12, 90);
            m.multiply.contents = m.diffuse.contents;
            m.multiply.intensity = 0.6;
            m.emission.contents = Color{1, 1, 1, 0};
            m.emission.intensity = 0.1;
            m.transparency = 0.9;
            cards.push_back(card);
        }
    }

    // A picture with a pattern of its own, offset by `seed`.
    static ImageRef picture(int w, int h, int seed) {
        std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
                storePixel(p, Rgba8{std::uint8_t(seed + x * 7), std::uint8_t(seed + y * 13),
                                    std::uint8_t(x * y), 255});
            }
        return Image::fromPixels(w, h, std::size_t(w) * 4, std::move(px));
    }

    // `image` but for a 3 x 2 spot at (x, y), opaque as it is.
    static ImageRef spotted(const Image& image, int x, int y) {
        std::vector<std::uint8_t> px = image.packedPixels();
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 3; ++dx) {
                std::uint8_t* p = &px[(std::size_t(y + dy) * image.width() + x + dx) * 4];
                Rgba8 c = loadPixel(p);
                c.r = std::uint8_t(c.r + 90), c.b = std::uint8_t(255 - c.b);
                storePixel(p, c);
            }
        const ImageRef out =
            Image::fromPixels(image.width(), image.height(), std::size_t(image.width()) * 4, px);
        return image.isOpaque() ? out->markedOpaque() : out;
    }
    ImageRef screenPicture() const { return std::get<ImageRef>(screen->firstMaterial()->diffuse.contents); }

    std::shared_ptr<Plane> addPlane(double w, double h, Vector3 at) {
        auto plane = std::make_shared<Plane>(w, h);
        auto node = Node::make(plane);
        node->position = at;
        view.scene->rootNode->addChildNode(node);
        nodes.push_back(node);
        return plane;
    }

    std::vector<std::uint8_t> render() {
        const ImageRef image = renderSceneView(view, 2);
        EXPECT_TRUE(image);
        return image ? image->packedPixels() : std::vector<std::uint8_t>{};
    }
    std::vector<std::uint8_t> renderWhole() {
        view.renderer().invalidate();
        return render();
    }

    SceneView view;
    std::shared_ptr<Plane> screen;
    std::vector<std::shared_ptr<Plane>> cards;
    std::vector<NodeRef> nodes;
};

// After each change the frame drawn from the last one, only where something changed, is
// the frame drawn whole.
TEST_F(SceneRendererTest, AFrameDrawnInPartIsTheFrameDrawnWhole) {
    struct Change {
        const char* what;
        std::function<void(SceneRendererTest&)> apply;
    };
    const std::vector<Change> changes = {
        {"nothing", [](auto&) {}},
        {"camera slid", [](auto& t) { t.view.pointOfView->position.x = -0.3; }},
        {"camera slid by a fraction of a pixel", [](auto& t) { t.view.pointOfView->position.x = -0.3123; }},
        {"a card glows", [](auto& t) { t.cards[0]->firstMaterial()->emission.intensity = 0.2; }},
        {"a card fades", [](auto& t) { t.cards[1]->firstMaterial()->transparency = 0.5; }},
        {"a card moves", [](auto& t) { t.nodes[1]->position.y = -0.2; }},
        {"a card grows", [](auto& t) { t.cards[1]->width = 0.6; }},
        {"a card goes", [](auto& t) { t.nodes[2]->removeFromParentNode(); }},
        {"a card comes back", [](auto& t) { t.view.scene->rootNode->addChildNode(t.nodes[2]); }},
        {"a card turns black",
         [](auto& t) { t.cards[0]->firstMaterial()->diffuse.contents = Color::black(); }},
        {"a card is hidden", [](auto& t) { t.nodes[1]->isHidden = true; }},
        {"a new captured frame",
         [](auto& t) { t.screen->firstMaterial()->diffuse.contents = picture(80, 40, 7); }},
        {"a captured frame alike but for a spot under a card",
         [](auto& t) { t.screen->firstMaterial()->diffuse.contents = spotted(*t.screenPicture(), 20, 14); }},
        {"a captured frame alike but for a spot in the open",
         [](auto& t) { t.screen->firstMaterial()->diffuse.contents = spotted(*t.screenPicture(), 70, 35); }},
        {"the background changes", [](auto& t) { t.view.scene->background->contents = picture(16, 8, 99); }},
        {"the view's colour changes",
         [](auto& t) {
             t.view.backgroundColor = Color{0, 0.5, 0, 1};
         }},
        {"the screen goes", [](auto& t) { t.nodes[0]->removeFromParentNode(); }},
    };
    render();
    for (const Change& c : changes) {
        c.apply(*this);
        const auto partly = render();
        EXPECT_EQ(partly, renderWhole()) << c.what;
    }
}

TEST_F(SceneRendererTest, OnlyWhatChangedIsDrawnAgain) {
    view.pointOfView->position.x = -0.3;
    render();
    render();
    EXPECT_EQ(view.renderer().pixelsDrawn(), 0) << "nothing changed";
    cards[0]->firstMaterial()->emission.intensity = 0.3;
    render();
    // The card's 50 x 30 pixels (its sprite's box), drawn over what lies behind it.
    const std::int64_t drawn = view.renderer().pixelsDrawn();
    EXPECT_GT(drawn, 0);
    EXPECT_LE(drawn, 3 * 51 * 31);
}

// A captured frame that differs from the one before in a few pixels changes the frame there
// only, and the renderer says where.
TEST_F(SceneRendererTest, ANewCapturedFrameIsDrawnWhereItDiffers) {
    view.pointOfView->position.x = -0.3;  // the screen 12 pixels to the right
    const auto before = render();
    screen->firstMaterial()->diffuse.contents = spotted(*screenPicture(), 56, 30);
    const auto after = render();
    const auto& changed = view.renderer().changed();
    ASSERT_FALSE(changed.empty());
    int area = 0;
    for (const PixelBox& b : changed) area += (b.x1 - b.x0) * (b.y1 - b.y0);
    EXPECT_LE(area, 4 * 3 * 2) << "about the spot";
    EXPECT_LE(view.renderer().pixelsDrawn(), 4 * 3 * 2);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x) {
            const std::size_t i = (std::size_t(y) * 80 + x) * 4;
            const bool differs = std::memcmp(&before[i], &after[i], 4) != 0;
            const bool inChanged = std::any_of(changed.begin(), changed.end(), [&](const PixelBox& b) {
                return x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1;
            });
            if (differs) {
                EXPECT_TRUE(inChanged) << x << "," << y;
            }
        }
    EXPECT_EQ(after, renderWhole());
}

// A captured frame whose producer says how it differs from the frame shown (FrameChange)
// is drawn again in the parts it names, taken at its word; one that names another frame
// before is compared as any other. Either way the frame is the one drawn whole.
TEST_F(SceneRendererTest, ANewCapturedFrameThatSaysWhereItChangedIsDrawnThere) {
    struct Case {
        const char* what;
        bool namesTheFrameShown;
    };
    for (const Case c : {Case{"names the frame shown", true}, Case{"names another frame", false}}) {
        SCOPED_TRACE(c.what);
        view.pointOfView->position.x = -0.3;  // the screen 12 pixels to the right
        const std::uint64_t shown = FrameChange::nextFrameNumber();
        screen->firstMaterial()->diffuse.contents =
            picture(80, 40, 200)
                ->markedOpaque()
                ->withChange(std::make_shared<FrameChange>(FrameChange{shown, 0, {}}));
        renderWhole();
        // The spot at (56, 30); the producer names a box around it.
        const PixelBox named{50, 26, 64, 34};
        const ImageRef next =
            spotted(*screenPicture(), 56, 30)
                ->withChange(std::make_shared<FrameChange>(FrameChange{
                    FrameChange::nextFrameNumber(), c.namesTheFrameShown ? shown : shown - 1, {named}}));
        screen->firstMaterial()->diffuse.contents = next;
        const auto after = render();
        const auto& changed = view.renderer().changed();
        ASSERT_FALSE(changed.empty());
        PixelBox all;
        for (const PixelBox& b : changed) all = all.unite(b);
        if (c.namesTheFrameShown) {
            EXPECT_EQ(all, named.offset(12, 0)) << "the named box, where the screen stands";
        } else {
            EXPECT_EQ(all, (PixelBox{56 + 12, 30, 59 + 12, 32})) << "the spot, found by comparing";
        }
        EXPECT_EQ(after, renderWhole());
    }
}

TEST_F(SceneRendererTest, AFrameSomeoneHoldsIsNeverDrawnOver) {
    view.pointOfView->position.x = -0.3;
    const ImageRef held = renderSceneView(view, 2);
    ASSERT_TRUE(held);
    const auto before = held->packedPixels();
    cards[0]->firstMaterial()->diffuse.contents = Color{1, 0, 0, 1};
    view.pointOfView->position.x = -0.1;
    const ImageRef next = renderSceneView(view, 2);
    ASSERT_TRUE(next);
    EXPECT_NE(next->packedPixels(), before);
    EXPECT_EQ(held->packedPixels(), before);
}

TEST_F(SceneRendererTest, ACardMovedByWholePixelsKeepsItsPixels) {
    nodes[0]->removeFromParentNode();  // the cards over the background alone
    view.scene->background->contents = Color{0, 0, 1, 1};
    const ImageRef first = renderSceneView(view, 2);
    const auto before = first->packedPixels();
    const Rgba8 inside = first->pixel(16, 20);
    nodes[1]->position.x += 0.25;  // 10 pixels to the right
    const ImageRef moved = renderSceneView(view, 2);
    // The first card lies in columns 6 ... 25 and moves to 16 ... 35; the second starts at 34.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 24; ++x) {
            const std::uint8_t* p = &before[(std::size_t(y) * 80 + x) * 4];
            ASSERT_EQ(moved->pixel(x + 10, y), loadPixel(p)) << x << "," << y;
        }
    EXPECT_NE(inside, (Rgba8{0, 0, 255, 255}));
}

TEST_F(SceneRendererTest, AScreenPlaneWithoutContentsShowsWhatLiesBehind) {
    auto layer = std::make_shared<Layer>();
    layer->frame = Rect{0, 0, 80, 40};
    screen->firstMaterial()->diffuse.contents = layer;  // no surface yet
    const auto withEmptyLayer = render();
    nodes[0]->removeFromParentNode();
    EXPECT_EQ(withEmptyLayer, renderWhole());
}

// With the camera slid, the background shows beside the captured screen: the renderer keeps
// its frame and no other picture of the frame's size.
TEST_F(SceneRendererTest, KeepsNoPictureOfTheFramesSizeButTheFrame) {
    view.frame = Rect{0, 0, 800, 400};  // 1600 x 800 pixels at scale 2
    screen->firstMaterial()->diffuse.contents = picture(1600, 800, 200)->markedOpaque();
    view.pointOfView->position.x = -0.3;
    const std::size_t before = Image::largeBytesInUse();
    const ImageRef frame = renderSceneView(view, 2);
    ASSERT_TRUE(frame);
    EXPECT_NE(frame->pixel(4, 400), frame->pixel(1596, 400)) << "the background shows at one side";
    const std::size_t frameBytes = std::size_t(1600) * 800 * 4;
    EXPECT_LE(Image::largeBytesInUse() - before, frameBytes + 4096);
}

}  // namespace
}  // namespace platform
