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

void SceneView::drawContent(BitmapContext& context, const Rect& rect, double scale) const {
    // Only the part of the view that lands on the context is rendered; the frame is let go
    // at once, so that the next one reuses its pixels.
    const int left = int(std::lround(rect.minX())), top = int(std::lround(rect.minY()));
    const PixelRegion part{-left, -top, context.width() - left, context.height() - top};
    if (const ImageRef image = renderSceneViewPart(*this, scale, part))
        context.drawImage(*image, left + std::max(0, part.x0), top + std::max(0, part.y0));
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
