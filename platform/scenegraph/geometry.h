#pragma once

#include <memory>
#include <vector>

#include "platform/scenegraph/material.h"

namespace platform {

// Something a node draws. It starts with one material.
class Geometry {
public:
    Geometry() : materials{std::make_shared<Material>()} {}
    virtual ~Geometry() = default;

    // Null when the geometry has no materials.
    MaterialRef firstMaterial() const { return materials.empty() ? nullptr : materials.front(); }

    std::vector<MaterialRef> materials;
};

using GeometryRef = std::shared_ptr<Geometry>;

}  // namespace platform
