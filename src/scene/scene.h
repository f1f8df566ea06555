#pragma once

#include <array>
#include <memory>

#include "platform/imaging/image.h"

namespace vantorel {

// A 4 x 4 transform, row by row.
using Matrix4 = std::array<double, 16>;

inline constexpr Matrix4 identityMatrix() { return Matrix4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }
inline constexpr Matrix4 scaleMatrix(double sx, double sy, double sz) {
    return Matrix4{sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1};
}

// A material property: its contents and the transform applied to them.
struct MaterialProperty {
    platform::ImageRef contents;
    Matrix4 contentsTransform = identityMatrix();
};

// The scene shown by the preview's scene view. Only its background so far; the nodes,
// camera and lights come with the scene itself.
struct Scene {
    // May be absent; the desktop picture is shown here.
    std::shared_ptr<MaterialProperty> background = std::make_shared<MaterialProperty>();
};

}  // namespace vantorel
