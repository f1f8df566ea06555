/*
 * Forwards both entry points to the view's own SceneRenderer, converting the requested PixelRegion
 * into a PixelBox with the same bounds.
 */
#include "platform/scenegraph/renderer.h"

#include "platform/scenegraph/scene_renderer.h"

namespace platform {

ImageRef renderSceneView(const SceneView& view, double scale) { return view.renderer().render(view, scale); }

ImageRef renderSceneViewPart(const SceneView& view, double scale, PixelRegion part) {
    // The renderer clamps this box to the view's image and returns null when nothing is left.
    return view.renderer().render(view, scale, PixelBox{part.x0, part.y0, part.x1, part.y1});
}

}  // namespace platform
