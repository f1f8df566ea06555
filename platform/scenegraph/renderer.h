#pragma once

#include "platform/imaging/image.h"
#include "platform/scenegraph/scene_view.h"

namespace platform {

// Draws what `view` shows into a new image of its frame's size times `scale` pixels: the
// view's background colour, the scene's background over the whole view, then every plane
// and text of the scene back to front (painter's order by distance from the camera), seen
// in perspective through the point of view's camera. Without a scene or a camera only the
// background is drawn. Null for an empty or oversized view.
//
// A plane that meets the view face on, at one image pixel per view pixel, is copied row by
// row, and rows it covers opaquely skip everything behind it.
ImageRef renderSceneView(const SceneView& view, double scale);

// A part of the view's image, in its pixels (top-left origin): x0 <= x < x1, y0 <= y < y1.
struct PixelRegion {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
// Only that part of what renderSceneView would draw (clamped to the view's image), drawn at
// the cost of its own area. Null when the part is empty or oversized.
ImageRef renderSceneViewPart(const SceneView& view, double scale, PixelRegion part);

}  // namespace platform
