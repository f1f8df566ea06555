// One rendered overlay frame: the preview's scene at 2880 x 1800 pixels (1440 x 900 points
// at scale 2), with the camera at rest and slid past the left edge by 300 points.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "platform/scenegraph/plane.h"
#include "platform/scenegraph/renderer.h"

namespace {

using namespace platform;

struct Overlay {
    SceneView view{Rect{0, 0, 1440, 900}};
    NodeRef cards = Node::make();

    Overlay() {
        view.scene = std::make_shared<Scene>();
        // The blurred desktop picture behind the scene, at its downscaled size.
        view.scene->background->contents = Image::solid(864, 540, {40, 60, 90, 255});
        view.scene->background->contentsTransform = scaleMatrix(0.8, 0.8, 0.8);

        auto layer = std::make_shared<Layer>();
        layer->frame = Rect{0, 0, 2880, 1800};
        layer->contentsGravity = ContentsGravity::ResizeAspect;
        layer->contents = std::make_shared<Surface>(Image::solid(2880, 1800, {200, 180, 160, 255}));
        auto screen = std::make_shared<Plane>(1440.0 / 900, 1);
        screen->firstMaterial()->diffuse.contents = layer;
        view.scene->rootNode->addChildNode(Node::make(screen));
        view.scene->rootNode->addChildNode(cards);

        view.pointOfView = Node::make();
        view.pointOfView->position = {0, 0, 7.15};
        view.pointOfView->camera = std::make_shared<Camera>();
        view.pointOfView->camera->fieldOfView = 8;
        view.pointOfView->camera->zFar = 2'100'000;
    }

    // Six window cards with rounded corners beyond the left edge, tinted and glowing.
    void addCards() {
        const auto picture = Image::solid(256, 160, {90, 120, 200, 255});
        for (int i = 0; i < 6; ++i) {
            auto card = std::make_shared<Plane>(250.0 / 900, 156.0 / 900);
            card->cornerRadius = 10.0 / 900;
            auto& m = *card->firstMaterial();
            m.diffuse.contents = picture;
            m.multiply.contents = picture;
            m.multiply.intensity = 0.6;
            m.emission.contents = Color{1, 1, 1, 0};
            m.emission.intensity = 0.1;
            m.transparency = 0.9;
            auto node = Node::make(card);
            node->position = {-0.8 - 0.08, 0.4 - i * 0.16, 0.01};
            cards->addChildNode(node);
        }
    }
};

void BM_OverlayFrameAtRest(benchmark::State& state) {
    Overlay overlay;
    for (auto _ : state) benchmark::DoNotOptimize(renderSceneView(overlay.view, 2));
}
BENCHMARK(BM_OverlayFrameAtRest)->Unit(benchmark::kMillisecond);

void BM_OverlayFrameSlid300Points(benchmark::State& state) {
    Overlay overlay;
    overlay.view.pointOfView->position.x = -300.0 / 900;
    for (auto _ : state) benchmark::DoNotOptimize(renderSceneView(overlay.view, 2));
}
BENCHMARK(BM_OverlayFrameSlid300Points)->Unit(benchmark::kMillisecond);

void BM_OverlayFrameSlid300PointsWithCards(benchmark::State& state) {
    Overlay overlay;
    overlay.addCards();
    overlay.view.pointOfView->position.x = -300.0 / 900;
    for (auto _ : state) benchmark::DoNotOptimize(renderSceneView(overlay.view, 2));
}
BENCHMARK(BM_OverlayFrameSlid300PointsWithCards)->Unit(benchmark::kMillisecond);

}  // namespace
