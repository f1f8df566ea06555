#pragma once

#include "platform/imaging/image.h"

namespace platform {
class ImagingContext;
}

namespace vantorel {

// The program's image helpers. A namespace of static functions; it is never instantiated.
class GeneralFuncs {
public:
    GeneralFuncs() = delete;

    // The one rendering context the program shares. Created on first use, exactly once even
    // when several threads ask at the same moment; it may be used from any thread.
    static platform::ImagingContext& SharedCIContext();

    // Lanczos scale by `scale`, with the extent's width / height as the extra horizontal
    // factor: scale 0.3 on a 2000 x 1000 picture gives an extent of 1200 x 300. Null for a
    // null image, an empty extent, a non-finite or non-positive scale.
    static platform::ImageRef LanczosScale(platform::ImageRef image, double scale);

    // Gaussian blur (see platform::gaussianBlur for how radius and sigma relate); the result
    // keeps the image's extent. Null for a null image or a negative or non-finite radius.
    static platform::ImageRef GaussianBlur(platform::ImageRef image, double radius);

    // A picture of ceil(width) x ceil(height) pixels whose rectangle (0, 0, width, height) is
    // black at half opacity, the rest transparent; rows are padded to a multiple of 16 bytes.
    // Where the unrounded size has a fraction, the last column or row is covered in part.
    // Null for a rounded size of 0 or less, a size that is not finite or does not fit the
    // pixel limits.
    static platform::ImageRef HalfBlackImage(double width, double height);
};

}  // namespace vantorel
