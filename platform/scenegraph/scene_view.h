#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/base/geometry.h"
#include "platform/desktop/color.h"
#include "platform/imaging/image.h"
#include "platform/scenegraph/matrix4.h"
#include "platform/scenegraph/scene.h"
#include "platform/scenegraph/scene_state.h"
#include "platform/ui/platform_view.h"

namespace platform {

class SceneRenderer;

// A view onto a scene through a camera node. View coordinates are points with the origin
// at the bottom-left corner of the view and y upwards; the z of a projected point is its
// depth, 0 at the camera's near plane and 1 at its far plane. In a window it draws the
// scene rendered at the window's backing scale.
class SceneView : public ui::PlatformView {
public:
    SceneView() = default;
    explicit SceneView(Rect f) { frame = f; }

    SceneRef scene;
    // The camera node the scene is seen through; need not be in the scene. May be absent.
    NodeRef pointOfView;
    // Drawn where neither a plane nor the background covers the view.
    Color backgroundColor = Color::black();
    bool rendersContinuously = false;
    bool antialiasing = false;

    // Scene point to view point (x, y in points, z the depth). Without a camera the point
    // comes back unchanged.
    Vector3 projectPoint(const Vector3& p) const;
    // View point (x, y in points, z the depth) back to the scene point.
    Vector3 unprojectPoint(const Vector3& p) const;

    // The transform from scene space to clip space (x, y, z in -1 ... 1 after the divide,
    // z mapped to depth 0 ... 1); absent without a camera.
    std::optional<Matrix4> viewProjection() const;

    // The renderer that draws this view frame after frame, made on first use.
    SceneRenderer& renderer() const;

    // Works out the frame the draw is to show (to be drawn into the canvas itself, or rendered
    // and kept for that draw) and answers with what changed in it, when the renderer drew
    // nothing else since the last draw into `canvas` at the same place.
    std::optional<std::vector<PixelBox>> changedPixels(const BitmapContext& context, const Rect& rect,
                                                       double scale, std::uint64_t canvas) const override;
    // True when anything the picture is made from (see SceneState) differs from what the
    // last draw into a window's picture rendered; nothing is drawn to find out.
    bool changedSinceDrawn() const override;
    // Lets go of the frames and pictures kept for drawing (the renderer's, the pending frame,
    // the pictures the last draw showed).
    void releaseDrawing() override;

    SceneView(const SceneView&) = delete;
    SceneView& operator=(const SceneView&) = delete;
    ~SceneView() override;

protected:
    void drawContent(BitmapContext& context, const Rect& rect, double scale) const override;

private:
    // Where a draw puts the view: the context, the view's rectangle on it, the scale.
    struct Place {
        const BitmapContext* context = nullptr;
        int width = 0, height = 0;
        Rect rect{};
        double scale = 0;
        friend bool operator==(const Place&, const Place&) = default;
    };

    mutable std::shared_ptr<SceneRenderer> renderer_;  // not shared: a shared_ptr for its incomplete type
    // The frame changedPixels prepared for the draw that follows it: to be drawn straight
    // into the context, or rendered.
    mutable bool direct_ = false;
    mutable ImageRef pending_;
    mutable Place pendingPlace_;
    // The last draw that asked changedPixels: its canvas, place, and the renderer's frame.
    mutable std::uint64_t drawnCanvas_ = 0;
    mutable Place drawnPlace_;
    mutable std::uint64_t drawnFrame_ = 0;
    // What the last draw rendered from, and what changedSinceDrawn last saw.
    mutable SceneState drawnState_;
    mutable SceneState lookState_;
};

}  // namespace platform
