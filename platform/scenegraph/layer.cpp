/*
 * Keeps each superlayer's owning sublayer list and each sublayer's plain back pointer in step.
 */
#include "platform/scenegraph/layer.h"

#include <algorithm>

namespace platform {

void Layer::addSublayer(const LayerRef& layer) {
    if (!layer || layer.get() == this) return;
    // Detaching first keeps a layer in one list only, even when it is added again here.
    layer->removeFromSuperlayer();
    layer->superlayer_ = this;
    sublayers_.push_back(layer);
}

void Layer::removeFromSuperlayer() {
    Layer* parent = superlayer_;
    if (!parent) return;
    superlayer_ = nullptr;
    auto& list = parent->sublayers_;
    list.erase(
        std::remove_if(list.begin(), list.end(), [this](const LayerRef& l) { return l.get() == this; }),
        list.end());
}

Layer::~Layer() {
    // Sublayers held elsewhere keep no dangling back pointer.
    for (const auto& l : sublayers_) l->superlayer_ = nullptr;
}

}  // namespace platform
