#include "platform/scenegraph/scene_view.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/imaging/bitmap_context.h"
#include "platform/scenegraph/renderer.h"
#include "platform/scenegraph/scene_renderer.h"

namespace platform {

SceneView::~SceneView() = default;

SceneRenderer& SceneView::renderer() const {
    if (!renderer_) renderer_ = std::make_shared<SceneRenderer>();
    return *renderer_;
}

namespace {

// The part of a view on `rect` that lands on a context of width x height pixels, in the
// view's pixels.
PixelRegion partOnContext(int width, int height, const Rect& rect) {
    const int left = int(std::lround(rect.minX())), top = int(std::lround(rect.minY()));
    return PixelRegion{-left, -top, width - left, height - top};
}

}  // namespace

void SceneView::drawContent(BitmapContext& context, const Rect& rect, double scale) const {
    // Only the part of the view that lands on the context is rendered.
    const PixelRegion part = partOnContext(context.width(), context.height(), rect);
    const int dx = std::max(0, part.x0) - part.x0, dy = std::max(0, part.y0) - part.y0;
    const bool prepared = pendingPlace_ == Place{&context, context.width(), context.height(), rect, scale};
    pendingPlace_ = Place{};
    if (prepared && direct_) {
        // Straight into the context, inside its clip.
        direct_ = false;
        std::vector<PixelBox> clip;
        for (const PixelBox& c : context.clip()) clip.push_back(c.offset(-dx, -dy));
        renderer().drawPrepared(
            context.data() + std::size_t(dy) * context.bytesPerRow() + std::size_t(dx) * 4,
            context.bytesPerRow(), clip);
        return;
    }
    // Else the frame is let go at once, so that the next one reuses its pixels.
    ImageRef image = std::move(pending_);
    pending_.reset();
    if (!image || !prepared) {
        drawnState_.note(*this, true);
        image = renderSceneViewPart(*this, scale, part);
    }
    if (image) context.drawImage(*image, dx, dy);
}

std::optional<std::vector<PixelBox>> SceneView::changedPixels(const BitmapContext& context, const Rect& rect,
                                                              double scale, std::uint64_t canvas) const {
    // The frame kept for a draw that did not come is let go first: the renderer reuses its pixels.
    pending_.reset();
    const Place place{&context, context.width(), context.height(), rect, scale};
    const bool known = subviews().empty() && drawnCanvas_ == canvas && drawnPlace_ == place &&
                       renderer().frameNumber() == drawnFrame_;
    const PixelRegion part = partOnContext(context.width(), context.height(), rect);
    drawnState_.note(*this, true);
    // The frame is drawn into the canvas itself where it can be, else rendered for the draw.
    direct_ =
        canvas != 0 && renderer().prepare(*this, scale, PixelBox{part.x0, part.y0, part.x1, part.y1}, canvas);
    if (!direct_) pending_ = renderSceneViewPart(*this, scale, part);
    pendingPlace_ = place;
    drawnCanvas_ = canvas;
    drawnPlace_ = place;
    drawnFrame_ = renderer().frameNumber();
    if (!known || (!direct_ && !pending_)) return std::nullopt;
    std::vector<PixelBox> changed;
    const int dx = std::max(0, part.x0) - part.x0, dy = std::max(0, part.y0) - part.y0;
    for (const PixelBox& b : renderer().changed()) changed.push_back(b.offset(dx, dy));
    return changed;
}

bool SceneView::changedSinceDrawn() const {
    lookState_.note(*this, false);
    return !lookState_.sameAs(drawnState_) || PlatformView::changedSinceDrawn();
}

void SceneView::releaseDrawing() {
    if (renderer_) renderer_->release();
    direct_ = false;
    pending_.reset();
    pendingPlace_ = Place{};
    drawnCanvas_ = 0;
    drawnPlace_ = Place{};
    drawnState_ = SceneState{};
    lookState_ = SceneState{};
    PlatformView::releaseDrawing();
}

std::optional<Matrix4> SceneView::viewProjection() const {
    if (!pointOfView || !pointOfView->camera) return std::nullopt;
    const auto view = inverse(pointOfView->worldTransform());
    if (!view) return std::nullopt;
    const Camera& cam = *pointOfView->camera;
    const double aspect = frame.height() > 0 ? frame.width() / frame.height() : 1;
    const double t = std::tan(cam.fieldOfView * std::numbers::pi / 360);
    const double n = cam.zNear, f = cam.zFar;
    // Depth 0 at the near plane and 1 at the far plane, after the divide by w = -z.
    const Matrix4 proj{1 / (t * aspect),
                       0,
                       0,
                       0,  //
                       0,
                       1 / t,
                       0,
                       0,  //
                       0,
                       0,
                       -f / (f - n),
                       -f * n / (f - n),  //
                       0,
                       0,
                       -1,
                       0};
    return proj * *view;
}

Vector3 SceneView::projectPoint(const Vector3& p) const {
    const auto vp = viewProjection();
    if (!vp) return p;
    const Vector3 c = transformPoint(*vp, p);
    return {frame.width() * (c.x + 1) / 2, frame.height() * (c.y + 1) / 2, c.z};
}

Vector3 SceneView::unprojectPoint(const Vector3& p) const {
    const auto vp = viewProjection();
    if (!vp || frame.width() <= 0 || frame.height() <= 0) return p;
    const auto inv = inverse(*vp);
    if (!inv) return p;
    const Vector3 c{2 * p.x / frame.width() - 1, 2 * p.y / frame.height() - 1, p.z};
    return transformPoint(*inv, c);
}

}  // namespace platform
