#pragma once

#include <memory>

#include "platform/scenegraph/material_property.h"
#include "platform/scenegraph/node.h"

namespace platform {

// A scene: the root of its node tree and the background drawn behind everything.
struct Scene {
    NodeRef rootNode = Node::make();
    // May be absent. Its contents fill the view; the contents transform applies to the
    // view's texture coordinates (u right, v down).
    std::shared_ptr<MaterialProperty> background = std::make_shared<MaterialProperty>();
};

using SceneRef = std::shared_ptr<Scene>;

}  // namespace platform
