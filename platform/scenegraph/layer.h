#pragma once

#include <memory>
#include <vector>

#include "platform/base/geometry.h"
#include "platform/screencapture/surface.h"

namespace platform {

// How a layer's contents are fitted into its bounds.
enum class ContentsGravity {
    Resize,        // stretched to fill the bounds
    ResizeAspect,  // as large as fits with its aspect kept, centred; the rest stays clear
};

class Layer;
using LayerRef = std::shared_ptr<Layer>;

// A plain layer: a frame, and contents that are a captured surface (may be absent).
class Layer : public std::enable_shared_from_this<Layer> {
public:
    Rect frame;
    SurfaceRef contents;
    ContentsGravity contentsGravity = ContentsGravity::Resize;

    Layer* superlayer() const { return superlayer_; }
    const std::vector<LayerRef>& sublayers() const { return sublayers_; }
    void addSublayer(const LayerRef& layer);
    void removeFromSuperlayer();

    ~Layer();

private:
    Layer* superlayer_ = nullptr;  // the superlayer owns this layer, never the other way
    std::vector<LayerRef> sublayers_;
};

}  // namespace platform
