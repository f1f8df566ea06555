#pragma once

#include "platform/imaging/image.h"

namespace platform {

// Blurs an image with an approximate Gaussian of standard deviation sigma = radius / 2, so the
// blur reaches visibly about 1.5 x radius (three sigma) from an edge.
//
// The Gaussian is approximated by three successive box filters per axis whose widths are
// chosen so that the three passes have the requested variance (each pass is a running sum,
// so the cost does not depend on the radius). Beyond the image's edges the edge pixels
// repeat (clamp), so a constant image stays exactly constant and the borders do not darken.
//
// The result keeps the input's extent and pixel grid: it is a blurred picture of the same
// size, not an unbounded filter output that grows by the blur's reach.
//
// A radius of 0 gives the image itself. Radii whose boxes would exceed 16383 pixels are
// treated as that limit (far beyond any image, the result is then close to the mean colour).
// Null for a null image or a negative or non-finite radius.
ImageRef gaussianBlur(const ImageRef& image, double radius);

// The three box radii (box width = 2 * r + 1) used for a given sigma. Exposed for tests.
struct BoxRadii {
    int r[3] = {0, 0, 0};
};
BoxRadii boxRadiiForSigma(double sigma);

}  // namespace platform
