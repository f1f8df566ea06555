#pragma once

#include "platform/imaging/image.h"

namespace platform {

// Resamples an image with a separable Lanczos-3 filter, scaling x by scale * aspectRatio and
// y by scale. The result's extent is the input extent scaled the same way, exactly: a 1600 x
// 1000 image scaled by 0.288 with aspect ratio 1.6 has an extent of 737.28 x 288. Its pixel
// grid is the integral extent of that (here 738 x 288 pixels): the last, partly covered
// column is filtered like the others, from its pixel centre.
//
// Sampling maps each output pixel centre back into the source; when shrinking, the kernel is
// widened by 1 / factor so that every source pixel contributes. Pixels beyond the source's
// edges repeat the edge pixels, so a constant image stays exactly constant. Overshoot of the
// kernel's negative lobes is clamped to 0 ... 255 and to the pixel's alpha (premultiplied).
//
// Null for a null image, an empty extent, a non-finite or non-positive scale or aspect
// ratio, or a result beyond kMaxImageDimension / kMaxImagePixels.
ImageRef lanczosScale(const ImageRef& image, double scale, double aspectRatio = 1.0);

// The widest instructions the filter loops may use; the processor's own limit still applies
// (AVX2 falls back to SSE2 where it is missing). Every level gives the same pixels; the
// choice exists so that tests can hold the paths against each other.
enum class SimdLevel { Scalar, Sse2, Avx2 };
ImageRef lanczosScale(const ImageRef& image, double scale, double aspectRatio, SimdLevel widest);

}  // namespace platform
