#pragma once

#include <memory>

#include "platform/scenegraph/material_property.h"

namespace platform {

// How a surface is drawn. Without lights the colour is diffuse x multiply + emission: the
// multiply contents tint the diffuse colour (blended toward white as its intensity drops)
// and the emission contents are added with their intensity. Transparency scales the
// opacity: 1 is opaque, 0 invisible.
struct Material {
    MaterialProperty diffuse{Color{1, 1, 1, 1}};
    MaterialProperty multiply{Color{1, 1, 1, 1}};
    MaterialProperty emission{Color{0, 0, 0, 1}};
    double transparency = 1;
};

using MaterialRef = std::shared_ptr<Material>;

}  // namespace platform
