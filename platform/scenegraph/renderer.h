#pragma once

#include "platform/imaging/image.h"
#include "platform/scenegraph/scene_view.h"

namespace platform {

// Draws what `view` shows into an image of its frame's size times `scale` pixels: the
// view's background colour, the scene's background over the whole view, then every plane
// and text of the scene back to front (painter's order by distance from the camera), seen
// in perspective through the point of view's camera. Without a scene or a camera only the
// background is drawn. Null for an empty or oversized view.
//
// The view's own SceneRenderer draws it, so that a frame costs what changed since the one
// before; the image shares that renderer's pixels (see SceneRenderer::render).
ImageRef renderSceneView(const SceneView& view, double scale);

// A part of the view's image, in its pixels (top-left origin): x0 <= x < x1, y0 <= y < y1.
struct PixelRegion {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
// Only that part of what renderSceneView draws (clamped to the view's image), with the
// extent (0, 0, width, height). Null when the part is empty or oversized.
ImageRef renderSceneViewPart(const SceneView& view, double scale, PixelRegion part);

}  // namespace platform
