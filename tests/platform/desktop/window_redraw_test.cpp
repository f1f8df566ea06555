#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <variant>
#include <vector>

#include "platform/desktop/window.h"
#include "platform/desktop/window_system.h"
#include "platform/imaging/bitmap_context.h"
#include "platform/platform.h"
#include "platform/scenegraph/layer.h"
#include "platform/scenegraph/plane.h"
#include "platform/scenegraph/scene_view.h"
#include "platform/ui/composed_view.h"
#include "platform/ui/hosting_view.h"
#include "platform/ui/hover.h"
#include "platform/ui/modifiers.h"
#include "platform/ui/slider.h"
#include "platform/ui/stack.h"
#include "platform/ui/state.h"
#include "platform/ui/style_modifiers.h"
#include "platform/ui/system_image.h"
#include "platform/ui/text_field.h"
#include "platform/ui/toggle.h"
#include "platform/ui/view.h"
#include "tests/support/two_screen_desktop.h"

namespace vantorel::testing {
namespace {

using platform::Color;
using platform::ImageRef;
using platform::PixelBox;
using platform::Rect;

constexpr double kScale = 2;
constexpr int kWidth = 400, kHeight = 300;  // the 200 x 150 point window's pixels

// A view that fills itself with one colour: it cannot tell what changed.
class Patch final : public platform::ui::PlatformView {
protected:
    void drawContent(platform::BitmapContext& context, const Rect& rect, double) const override {
        context.setFillColor(0, 0.6, 0, 1);
        context.fillRect(rect);
    }
};

// Hosts a scene view in a declarative tree, as the program's overlay does.
class SceneHost final : public platform::ui::ViewRepresentable {
public:
    explicit SceneHost(std::shared_ptr<platform::SceneView> v) : view(std::move(v)) {}
    platform::ui::PlatformViewRef makeView(const platform::ui::RepresentableContext&) const override {
        return view;
    }
    void updateView(platform::ui::PlatformView&, const platform::ui::RepresentableContext&) const override {}
    std::shared_ptr<platform::SceneView> view;
};

// A picture with a pattern of its own, offset by `seed`, opaque.
ImageRef picture(int w, int h, int seed) {
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
            platform::storePixel(p, platform::Rgba8{std::uint8_t(seed + x * 7), std::uint8_t(seed + y * 13),
                                                    std::uint8_t(x * y), 255});
        }
    return platform::Image::fromPixels(w, h, std::size_t(w) * 4, std::move(px))->markedOpaque();
}

// Two windows alike that show one scene: one redrawn into a canvas it keeps, where only what
// changed is drawn again, the other drawn whole each time for comparison.
class WindowRedrawTest : public TwoScreenDesktop {
public:
    struct Side {
        platform::WindowRef window;
        std::shared_ptr<platform::ui::PlatformView> content;
        std::shared_ptr<platform::SceneView> view;
    };

    WindowRedrawTest() {
        scene = std::make_shared<platform::Scene>();
        camera = platform::Node::make();
        camera->camera = std::make_shared<platform::Camera>();
        camera->camera->fieldOfView = 8;
        camera->position = {0, 0, 0.5 / std::tan(4 * std::numbers::pi / 180)};
        auto screen = std::make_shared<platform::Plane>(1.6, 1);
        screen->firstMaterial()->diffuse.contents = picture(320, 200, 40);
        screenNode = platform::Node::make(screen);
        scene->rootNode->addChildNode(screenNode);
        auto card = std::make_shared<platform::Plane>(0.4, 0.25);
        card->cornerRadius = 0.04;
        card->firstMaterial()->diffuse.contents = Color{0.9, 0.2, 0.1, 1};
        cardNode = platform::Node::make(card);
        cardNode->position = {-0.3, 0.1, 0.01};
        scene->rootNode->addChildNode(cardNode);
        for (Side* side : {&kept, &whole}) {
            side->window = platform::current().windows->makeWindow(Rect{100, 100, 200, 150},
                                                                   platform::WindowStyle::Borderless);
            side->window->setBackgroundColor(Color{0.3, 0.3, 0.8, 1});
            side->content = std::make_shared<platform::ui::PlatformView>();
            side->view = std::make_shared<platform::SceneView>(Rect{20, 10, 160, 100});
            side->view->scene = scene;
            side->view->pointOfView = camera;
            side->content->addSubview(side->view);
            side->window->setContentView(side->content);
        }
        canvas = platform::BitmapContext::create(kWidth, kHeight);
    }

    // The kept window redrawn: the boxes it drew again; its canvas must show the whole picture.
    std::vector<PixelBox> redraw(bool all = false) {
        const auto boxes = kept.window->redraw(*canvas, kScale, all);
        const ImageRef reference = whole.window->picture(kWidth, kHeight, kScale);
        EXPECT_TRUE(reference);
        const std::vector<std::uint8_t> shown(canvas->data(),
                                              canvas->data() + std::size_t(kWidth) * kHeight * 4);
        EXPECT_TRUE(reference && shown == reference->packedPixels()) << "the kept picture differs";
        return boxes;
    }
    static int area(const std::vector<PixelBox>& boxes) {
        int a = 0;
        for (const PixelBox& b : boxes) a += (b.x1 - b.x0) * (b.y1 - b.y0);
        return a;
    }
    ImageRef screenPicture() const {
        const auto& plane = static_cast<const platform::Plane&>(*screenNode->geometry);
        return std::get<ImageRef>(plane.firstMaterial()->diffuse.contents);
    }

    platform::SceneRef scene;
    platform::NodeRef camera, screenNode, cardNode;
    Side kept, whole;
    std::unique_ptr<platform::BitmapContext> canvas;
};

TEST_F(WindowRedrawTest, OnlyWhatChangedIsDrawnAgainAndTheCanvasShowsTheWholePicture) {
    struct Change {
        const char* what;
        std::function<void(WindowRedrawTest&)> scene;  // once
        std::function<void(Side&)> side;               // on each window
        int most;                                      // pixels it may draw again
    };
    const int all = kWidth * kHeight;
    const std::vector<Change> changes = {
        {"nothing", nullptr, nullptr, 0},
        {"the card moves", [](auto& t) { t.cardNode->position.y = -0.2; }, nullptr, all / 4},
        {"a captured frame alike but for a spot",
         [](auto& t) {
             std::vector<std::uint8_t> px = t.screenPicture()->packedPixels();
             for (int i = 0; i < 4; ++i) px[(std::size_t(150) * 320 + 200 + i) * 4] ^= 0x55;
             static_cast<platform::Plane&>(*t.screenNode->geometry).firstMaterial()->diffuse.contents =
                 platform::Image::fromPixels(320, 200, 320 * 4, px)->markedOpaque();
         },
         nullptr, all / 50},
        {"nothing again", nullptr, nullptr, 0},
        {"the window's colour", nullptr,
         [](Side& s) {
             s.window->setBackgroundColor(Color{0.8, 0.8, 0.2, 1});
         },
         all},
        {"the card turns",
         [](auto& t) {
             t.cardNode->rotation = {0, 1, 0, 0.4};
         },
         nullptr, all / 4},
        {"the scene view moves", nullptr,
         [](Side& s) {
             s.view->frame = Rect{30, 10, 160, 100};
         },
         all},
        {"a view that cannot tell", nullptr,
         [](Side& s) {
             auto patch = std::make_shared<Patch>();
             patch->frame = Rect{0, 0, 20, 20};
             s.content->addSubview(patch);
         },
         all},
        {"the card moves under it", [](auto& t) { t.cardNode->position.x = 0.2; }, nullptr, all},
    };
    EXPECT_EQ(area(redraw()), all) << "the first picture";
    for (const Change& c : changes) {
        if (c.scene) c.scene(*this);
        if (c.side) {
            c.side(kept);
            c.side(whole);
        }
        const auto boxes = redraw();
        EXPECT_LE(area(boxes), c.most) << c.what;
        if (c.most == 0) {
            EXPECT_TRUE(boxes.empty()) << c.what;
        }
        if (c.most == all) {
            EXPECT_EQ(area(boxes), all) << c.what;
        }
    }
}

// A window tells, without drawing, whether anything its scene is made of changed since it was
// drawn: a moving scene says so on every step, a still one never, also when the program
// writes the values it already had.
TEST_F(WindowRedrawTest, TheWindowSeesWithoutDrawingWhetherItsSceneChanged) {
    const auto layer = std::make_shared<platform::Layer>();
    layer->frame = Rect{0, 0, 320, 200};
    layer->contents = std::make_shared<platform::Surface>(picture(320, 200, 7));
    auto& screen = static_cast<platform::Plane&>(*screenNode->geometry);
    auto& card = static_cast<platform::Plane&>(*cardNode->geometry);
    screen.firstMaterial()->diffuse.contents = layer;
    struct Change {
        const char* what;
        std::function<void(WindowRedrawTest&)> change;
        bool changed;
    };
    const std::vector<Change> changes = {
        {"nothing", [](auto&) {}, false},
        {"the camera slides", [](auto& t) { t.camera->position.x = 0.05; }, true},
        {"the card moves", [](auto& t) { t.cardNode->position.y = -0.2; }, true},
        {"the same places written again",
         [](auto& t) {
             t.camera->position = platform::Vector3{t.camera->position};
             t.cardNode->position = platform::Vector3{t.cardNode->position};
         },
         false},
        {"the card glows", [&](auto&) { card.firstMaterial()->emission.intensity = 0.3; }, true},
        {"the glow fades", [&](auto&) { card.firstMaterial()->transparency = 0.8; }, true},
        {"a new captured frame",
         [&](auto&) { layer->contents = std::make_shared<platform::Surface>(picture(320, 200, 8)); }, true},
        {"the same frame again", [&](auto&) { layer->contents = platform::SurfaceRef{layer->contents}; },
         false},
        {"the card grows", [&](auto&) { card.width = 0.5; }, true},
        {"the card hides", [](auto& t) { t.cardNode->isHidden = true; }, true},
        {"a card comes",
         [](auto& t) {
             t.scene->rootNode->addChildNode(
                 platform::Node::make(std::make_shared<platform::Plane>(0.1, 0.1)));
         },
         true},
        {"a new desktop picture", [](auto& t) { t.scene->background->contents = picture(64, 40, 3); }, true},
        {"the camera zooms", [](auto& t) { t.camera->camera->fieldOfView = 9; }, true},
        {"the scene view moves",
         [](auto& t) {
             t.kept.view->frame = Rect{30, 10, 160, 100};
         },
         true},
    };
    redraw();
    for (const Change& c : changes) {
        c.change(*this);
        whole.view->frame = kept.view->frame;
        EXPECT_EQ(kept.window->contentChangedSinceDrawn(), c.changed) << c.what;
        if (c.changed) {
            EXPECT_FALSE(redraw().empty()) << c.what;
        }
        EXPECT_FALSE(kept.window->contentChangedSinceDrawn()) << c.what << ", once drawn";
        EXPECT_TRUE(redraw().empty()) << c.what << ", once drawn";
    }
    EXPECT_TRUE(kept.window->contentTellsChanges());
}

// Something else drawing the scene meanwhile (a whole picture of the same window) leaves the
// renderer's last frame unknown to the canvas: the next redraw draws whole.
TEST_F(WindowRedrawTest, ARenderForSomeoneElseMakesTheNextRedrawWhole) {
    redraw();
    kept.window->picture(kWidth, kHeight, kScale);
    cardNode->position.y = -0.2;
    EXPECT_EQ(area(redraw()), kWidth * kHeight);
    cardNode->position.y = 0;
    EXPECT_LT(area(redraw()), kWidth * kHeight / 4);
    // A canvas the caller says is new is drawn whole.
    EXPECT_EQ(area(redraw(true)), kWidth * kHeight);
}

// A hosting view answers for a scene view it hosts, also when it paints on a canvas of its
// own around it (a text): only the scene's change is drawn again.
TEST_F(WindowRedrawTest, AHostedSceneViewIsRedrawnInPart) {
    namespace ui = platform::ui;
    std::shared_ptr<ui::HostingView> hosts[2];
    int i = 0;
    for (Side* side : {&kept, &whole}) {
        const ui::ViewRef scene = ui::frame(std::make_shared<SceneHost>(side->view),
                                            ui::Frame::Limits{.width = 160.0, .height = 100.0});
        hosts[i] = std::make_shared<ui::HostingView>(scene);
        side->window->setContentView(hosts[i++]);
    }
    EXPECT_EQ(area(redraw()), kWidth * kHeight);
    cardNode->position.y = -0.2;
    const int moved = area(redraw());
    EXPECT_GT(moved, 0);
    EXPECT_LT(moved, kWidth * kHeight / 4);
    EXPECT_TRUE(redraw().empty());
    for (const auto& host : hosts)
        host->setRootView(ui::vstack(ui::HorizontalAlignment::Center,
                                     {std::make_shared<ui::Text>("over the scene"), host->rootView()}));
    EXPECT_EQ(area(redraw()), kWidth * kHeight);
    cardNode->position.y = 0;
    const int back = area(redraw());
    EXPECT_GT(back, 0);
    EXPECT_LT(back, kWidth * kHeight / 4) << "the text on the host's canvas did not change";
    EXPECT_TRUE(redraw().empty());
    EXPECT_TRUE(kept.window->contentTellsChanges());
}

// A panel's controls, each over a state cell of its own, and a text whose colour follows the
// pointer over it.
class Controls final : public platform::ui::ComposedView {
public:
    platform::ui::ViewRef body() const override {
        namespace ui = platform::ui;
        const auto lit = hovered;
        ui::ViewRef label = ui::foregroundColor(ui::text("Pointed at"),
                                                hovered.get() ? Color{1, 0, 0, 1} : Color{0, 0, 0, 1});
        return ui::vstack(
            ui::HorizontalAlignment::Center,
            {std::make_shared<ui::Toggle>(ui::text("Lock"), on.binding()),
             std::make_shared<ui::Slider>(ui::text("Amount"), amount.binding(), 0.0, 10.0, nullptr),
             std::make_shared<ui::TextField>("Name", name.binding()),
             ui::onHover(std::move(label), [lit](bool inside) { lit.set(inside); })});
    }
    std::vector<std::shared_ptr<platform::ui::StateCellBase>> stateCells() const override {
        return {on.cell(), amount.cell(), name.cell(), hovered.cell()};
    }
    platform::ui::State<bool> on{false};
    platform::ui::State<double> amount{2.0};
    platform::ui::State<std::string> name{"panel"};
    platform::ui::State<bool> hovered{false};
};

// The platform view of this kind in a view's tree; null when there is none.
template <class V>
V* viewOf(platform::ui::PlatformView& root) {
    if (auto* v = dynamic_cast<V*>(&root)) return v;
    for (const auto& sub : root.subviews())
        if (V* v = viewOf<V>(*sub)) return v;
    return nullptr;
}

// A still panel tells that nothing changed and is not drawn again, however often it is asked;
// each change of what it shows (a switch, a slider, a caret, a hover) is drawn and shows as
// in a picture drawn whole.
TEST_F(WindowRedrawTest, APanelIsDrawnAgainOnlyWhenWhatItShowsChanged) {
    namespace ui = platform::ui;
    const auto controls = std::make_shared<Controls>();
    std::shared_ptr<ui::HostingView> hosts[2];
    int i = 0;
    for (Side* side : {&kept, &whole}) {
        hosts[i] = std::make_shared<ui::HostingView>(controls);
        side->window->setContentView(hosts[i++]);
    }
    struct Change {
        const char* what;
        std::function<void(ui::HostingView&)> change;  // on each panel
        bool shows;
    };
    const std::vector<Change> changes = {
        {"nothing", [](auto&) {}, false},
        {"the switch flips", [&](auto&) { controls->on.set(true); }, true},
        {"the switch set as it is", [&](auto&) { controls->on.set(true); }, false},
        {"the slider moves", [&](auto&) { controls->amount.set(7.5); }, true},
        {"the caret moves", [](auto& host) { viewOf<ui::TextFieldView>(host)->focus(2); }, true},
        {"the caret put where it is", [](auto& host) { viewOf<ui::TextFieldView>(host)->focus(2); }, false},
        {"the pointer comes over the text",
         [](auto& host) { viewOf<ui::HoverTrackingView>(host)->pointerEntered(); }, true},
        {"the pointer leaves it", [](auto& host) { viewOf<ui::HoverTrackingView>(host)->pointerExited(); },
         true},
    };
    EXPECT_EQ(area(redraw()), kWidth * kHeight) << "the first picture";
    for (const Change& c : changes) {
        for (const auto& host : hosts) c.change(*host);
        // The renders the state writes queued.
        runFor(0);
        EXPECT_EQ(!redraw().empty(), c.shows) << c.what;
        EXPECT_TRUE(redraw().empty()) << c.what << ", once drawn";
    }
    EXPECT_TRUE(kept.window->contentTellsChanges());
}

// A window of 2000 x 1200 pixels showing the scene, with a canvas of its size.
struct BigWindow {
    static constexpr int kWidth = 2000, kHeight = 1200;
    explicit BigWindow(WindowRedrawTest& t)
        : window(platform::current().windows->makeWindow(Rect{0, 0, kWidth / kScale, kHeight / kScale},
                                                         platform::WindowStyle::Borderless)),
          canvas(platform::BitmapContext::create(kWidth, kHeight)) {
        auto view = std::make_shared<platform::SceneView>(Rect{0, 0, kWidth / kScale, kHeight / kScale});
        view->scene = t.scene;
        view->pointOfView = t.camera;
        window->setContentView(view);
    }
    std::vector<PixelBox> redraw(bool all) { return window->redraw(*canvas, kScale, all); }
    // The canvas shows what a whole picture of the window shows.
    bool showsTheWholePicture() const {
        const ImageRef reference = window->picture(kWidth, kHeight, kScale);
        return reference && std::vector<std::uint8_t>(canvas->data(),
                                                      canvas->data() + std::size_t(kWidth) * kHeight * 4) ==
                                reference->packedPixels();
    }
    platform::WindowRef window;
    std::unique_ptr<platform::BitmapContext> canvas;
};

// A scene view draws its frames straight into the window's canvas: its renderer keeps no
// frame of that size besides.
TEST_F(WindowRedrawTest, ASceneIsDrawnIntoTheCanvasWithoutAFrameOfItsOwn) {
    BigWindow big(*this);
    ASSERT_TRUE(big.canvas);
    const std::size_t before = platform::Image::largeBytesInUse();
    for (double y : {0.0, -0.2, -0.3}) {
        cardNode->position.y = y;
        EXPECT_FALSE(big.redraw(false).empty());
    }
    EXPECT_EQ(platform::Image::largeBytesInUse(), before);
    EXPECT_TRUE(big.showsTheWholePicture());
}

// A window that leaves the screen keeps no frame for its scene: what the renderer kept from
// its frames (its own frame, made for a whole picture of the window, and the pictures the
// last frame showed) goes, and the window shown again is drawn whole and as it is now.
TEST_F(WindowRedrawTest, AHiddenWindowsSceneKeepsNoFrame) {
    BigWindow big(*this);
    ASSERT_TRUE(big.canvas);
    const std::size_t before = platform::Image::largeBytesInUse();
    big.window->orderFront();
    big.redraw(true);
    ASSERT_TRUE(big.window->picture(BigWindow::kWidth, BigWindow::kHeight, kScale));
    EXPECT_GE(platform::Image::largeBytesInUse(),
              before + std::size_t(BigWindow::kWidth) * BigWindow::kHeight * 4)
        << "the whole picture went through the renderer's own frame";
    big.window->orderOut();
    EXPECT_EQ(platform::Image::largeBytesInUse(), before);

    cardNode->position.y = -0.2;
    big.window->orderFront();
    EXPECT_EQ(area(big.redraw(false)), BigWindow::kWidth * BigWindow::kHeight)
        << "drawn whole once shown again";
    EXPECT_TRUE(big.showsTheWholePicture());
}

}  // namespace
}  // namespace vantorel::testing
