#pragma once

#include <memory>

namespace platform {

// A perspective camera looking down its node's -z axis.
struct Camera {
    // The field of view in degrees, measured vertically.
    double fieldOfView = 60;
    double zNear = 0.01;
    double zFar = 100;
    // The aperture (f-number) used by depth of field.
    double fStop = 5.6;
    bool wantsDepthOfField = false;
};

using CameraRef = std::shared_ptr<Camera>;

}  // namespace platform
