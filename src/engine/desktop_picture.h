#pragma once

#include <optional>
#include <string>

#include "platform/imaging/image.h"

namespace vantorel {

// The path of a "file://" address with its percent-escapes decoded; absent for any other
// kind of address (or one whose path would hold a NUL byte).
std::optional<std::string> filePathOfURL(const std::string& url);

// What the image work of a desktop-picture refresh starts from, read on the main thread.
struct DesktopPictureInput {
    // The picture file; absent when the desktop has no usable picture.
    std::optional<std::string> path;
    // The built-in picture's file; absent when the resource is missing.
    std::optional<std::string> builtinPath;
    // The manager's picture before the refresh.
    platform::ImageRef previous;
};

// What the refresh applies on the main thread.
struct DesktopPictureOutcome {
    // Whether the manager's picture becomes `picture` (which may be absent: the built-in
    // picture could not be read).
    bool replacesPicture = false;
    platform::ImageRef picture;
    // Whether the display records the address and the scene shows the new picture.
    bool reachesScene = false;
};

// The image work of a refresh: read the picture, downscale it by 0.3 and blur it with
// radius 20; where that fails, the built-in picture (or, without one, the previous one)
// blurred with radius 20. Runs off the main thread.
DesktopPictureOutcome makeDesktopPicture(const DesktopPictureInput& input);

}  // namespace vantorel
