/*
 * Shows the captured display as a textured plane in a scene and steers a camera over it.
 * updateDisplay stores the display in the shared cells and in the view, then on the main loop
 * builds a layer of the display's device-pixel size, rebuilds the scene and puts the layer on the
 * plane; after that, updateFrame only swaps the layer's contents. moveCamera shifts the camera by
 * the strip's size, and a repeating timer rebuilds the scene while no strip is out. Without an
 * installed main loop, neither the layer nor the timer is made.
 */
#include "src/scene/capture_preview.h"

#include <cmath>

#include "platform/base/output.h"
#include "platform/desktop/screen.h"
#include "platform/platform.h"
#include "platform/scenegraph/renderer.h"
#include "src/config/static.h"
#include "src/engine/display.h"
#include "src/scene/window_plane.h"

namespace vantorel {

namespace {

// At 7.15 units, an 8-degree view spans 2 × 7.15 × tan 4° ≈ 1.0 unit, the side length the screen
// plane is built with.
constexpr double kCameraDistance = 7.15;
constexpr double kFieldOfView = 8;
constexpr double kZNear = 1;
constexpr double kZFar = 2'100'000;
constexpr double kFStop = 0.02;

platform::ScreenRef mainScreen() {
    const auto* screens = platform::current().screens;
    return screens ? screens->mainScreen() : nullptr;
}

}  // namespace

// The scene view.

CapturePreview::CaptureView::CaptureView() : platform::SceneView(platform::Rect{0, 0, 5000, 5000}) {
    if (const auto* loop = platform::RunLoop::mainIfInstalled()) clickStartTime = loop->now();
    rendersContinuously = false;
    antialiasing = false;
    setupScene();
    WindowPlane::prepareTitles();
}

std::shared_ptr<CapturePreview::CaptureView> CapturePreview::CaptureView::make() {
    // The view is wrapped in its shared_ptr before the timer is made, because the timer's weak
    // hold needs it.
    auto view = std::shared_ptr<CaptureView>(new CaptureView());
    // The timer runs for the view's life; it holds the view weakly so that a dropped view
    // (in tests) is not kept alive by its own timer.
    if (auto* loop = platform::RunLoop::mainIfInstalled()) {
        std::weak_ptr<CaptureView> weak = view;
        view->resetTimer_ =
            loop->scheduleTimer(Static::ResetCapturePreviewSceneEvery, true, [weak](platform::Timer&) {
                if (const auto v = weak.lock()) v->resetScene();
            });
    }
    return view;
}

CapturePreview::CaptureView::~CaptureView() {
    if (resetTimer_) resetTimer_->invalidate();
}

// Points are divided by this height to get scene units; it falls back to the main screen and then
// to 1000.
double CapturePreview::CaptureView::screenHeight() const {
    if (curDisplay) return curDisplay->frame.height();
    if (const auto screen = mainScreen()) return screen->frame().height();
    return 1000;
}

void CapturePreview::CaptureView::setCaptureLayer(const platform::LayerRef& layer) {
    if (!layer || !planeScreen) return;
    const auto& f = layer->frame;
    // The height stays and the width follows the layer: a 2880 × 1800 layer on a plane of height 1
    // gives a width of 1.6; a zero-height layer leaves the width unchanged.
    if (f.height() != 0)
        planeScreen->geometry->width = f.width() / f.height() * planeScreen->geometry->height;
    if (const auto material = planeScreen->geometry->firstMaterial()) material->diffuse.contents = layer;
    if (captureLayer) captureLayer->removeFromSuperlayer();
    captureLayer = layer;
}

// Replaces the whole scene, so only the screen plane and an empty nodeApps remain; the plane stays
// 1 × 1 until a layer sets its width.
void CapturePreview::CaptureView::setupScene() {
    scene = std::make_shared<platform::Scene>();

    auto plane = std::make_shared<Plane>();
    plane->geometry = std::make_shared<platform::Plane>(1, 1);
    plane->node = platform::Node::make(plane->geometry);
    if (const auto material = plane->geometry->firstMaterial()) {
        if (captureLayer)
            material->diffuse.contents = captureLayer;
        else
            material->diffuse.contents = std::monostate{};
    }
    plane->node->position = {0, 0, 0};
    scene->rootNode->addChildNode(plane->node);
    planeScreen = plane;

    auto cameraNode = platform::Node::make();
    cameraNode->position = {0, 0, kCameraDistance};
    cameraNode->rotation = {0, 0, 0, 0};
    cameraNode->camera = std::make_shared<platform::Camera>();
    cameraNode->camera->fieldOfView = kFieldOfView;
    // The near plane sets the depth resolution at the screen plane, where the pointer is
    // unprojected a hair behind the scene origin's depth to hit-test the cards.
    cameraNode->camera->zNear = kZNear;
    cameraNode->camera->zFar = kZFar;
    cameraNode->camera->fStop = kFStop;
    cameraNode->camera->wantsDepthOfField = false;
    pointOfView = cameraNode;

    nodeApps = platform::Node::make();
    scene->rootNode->addChildNode(nodeApps);
}

void CapturePreview::CaptureView::resetScene() {
    // A rebuild waits while a strip is out, then reapplies the capture layer to the new plane.
    if (!curDisplay || curDisplay->aboveByPixels != 0) return;
    setupScene();
    if (captureLayer) setCaptureLayer(captureLayer);
    curDisplay->updateSceneBackground();
}

// The component.

CapturePreview::CapturePreview(ScreenRecorder* recorder)
    : screenRecorder(recorder), captureView(CaptureView::make()), cells_(std::make_shared<Cells>()) {}

void CapturePreview::updateDisplay(const std::shared_ptr<Display>& display) {
    cells_->curDisplay = display;
    captureView->curDisplay = display;
    platform::printLine("CaptureMetalPreview: current display updated");
    // The copy of this component shares its cells, so the later setup writes to the same layer
    // state.
    if (auto* loop = platform::RunLoop::mainIfInstalled())
        loop->async([self = *this, display]() mutable { self.setupDisplayLayer(display); });
}

void CapturePreview::setupDisplayLayer(const std::shared_ptr<Display>& display) {
    if (!display) return;
    auto layer = std::make_shared<platform::Layer>();
    cells_->contentLayer = layer;
    layer->contentsGravity = platform::ContentsGravity::ResizeAspect;
    const auto& f = display->frame;
    // The layer is sized in device pixels: a 1440 × 900 display at scale 2 gives a 2880 × 1800
    // layer. The scene is rebuilt before the layer goes on, so the new plane receives it.
    layer->frame = platform::Rect{0, 0, f.width() * display->scale, f.height() * display->scale};
    captureView->frame = display->sizeFrame;
    captureView->setupScene();
    captureView->setCaptureLayer(layer);
    display->updateSceneBackground();
    platform::printLine("display setted");
}

void CapturePreview::updateFrame(const CapturedFrame& frame) {
    ++cells_->updateFrameCycle;
    // With no side active, only every fifth frame reaches the layer (cycles 5, 10, 15, and so on),
    // though the counter counts every call.
    if (cells_->curDisplay && cells_->curDisplay->side == -1 && cells_->updateFrameCycle % 5 != 0) return;
    if (cells_->contentLayer) cells_->contentLayer->contents = frame.surface;
    // The previous frame's surface drops its attachments before the new frame is kept.
    if (cells_->curFrame && cells_->curFrame->surface) cells_->curFrame->surface->removeAllAttachments();
    cells_->curFrame = frame;
}

void CapturePreview::moveCamera(int side, double points) {
    // Points become screen heights: 270 points on a 1080-point screen is 0.25. Odd sides negate
    // it; sides above 1 move the camera along y and the rest along x, with the other axis reset.
    const double k = points / captureView->screenHeight();
    const double d = side % 2 == 1 ? -k : k;
    const auto& camera = captureView->pointOfView;
    if (!camera) return;
    if (side > 1) {
        camera->position.y = -d;
        camera->position.x = 0;
    } else {
        camera->position.x = -d;
        camera->position.y = 0;
    }
}

std::optional<platform::Vector3> CapturePreview::cameraPosition() const {
    if (!captureView->pointOfView) return std::nullopt;
    return captureView->pointOfView->position;
}

platform::ImageRef CapturePreview::renderSnapshot() const {
    double scale = 1;
    // The scale falls back from the display's own scale to the main screen's backing scale, then
    // to 1.
    if (captureView->curDisplay && captureView->curDisplay->scale > 0)
        scale = captureView->curDisplay->scale;
    else if (const auto screen = mainScreen())
        scale = screen->backingScaleFactor();
    return platform::renderSceneView(*captureView, scale);
}

}  // namespace vantorel
