#include "platform/scenegraph/renderer.h"

#include <algorithm>

#include "platform/imaging/crop.h"
#include "platform/scenegraph/scene_renderer.h"

namespace platform {

ImageRef renderSceneView(const SceneView& view, double scale) { return view.renderer().render(view, scale); }

ImageRef renderSceneViewPart(const SceneView& view, double scale, PixelRegion part) {
    const ImageRef whole = renderSceneView(view, scale);
    if (!whole) return nullptr;
    const int x0 = std::clamp(part.x0, 0, whole->width()), x1 = std::clamp(part.x1, 0, whole->width());
    const int y0 = std::clamp(part.y0, 0, whole->height()), y1 = std::clamp(part.y1, 0, whole->height());
    if (x1 <= x0 || y1 <= y0) return nullptr;
    const ImageRef cut = crop(whole, Rect{double(x0), double(y0), double(x1 - x0), double(y1 - y0)});
    return cut ? cut->withExtent(Rect{0, 0, double(x1 - x0), double(y1 - y0)}) : nullptr;
}

}  // namespace platform
