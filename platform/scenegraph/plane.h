#pragma once

#include "platform/scenegraph/geometry.h"

namespace platform {

// A flat rectangle centred on its node's origin in the node's x-y plane, facing +z.
class Plane : public Geometry {
public:
    Plane() = default;
    Plane(double w, double h) : width(w), height(h) {}

    double width = 1;
    double height = 1;
    double cornerRadius = 0;
};

using PlaneRef = std::shared_ptr<Plane>;

}  // namespace platform
