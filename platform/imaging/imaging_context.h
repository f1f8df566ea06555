#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/imaging/image.h"

namespace platform {

// Turns images into concrete bitmaps. An Image's extent may have an origin and fractional
// edges; rendering gives a bitmap of whole pixels covering a rectangle, packed (bytes per row
// = width * 4) in a buffer of its own.
//
// A context holds no mutable state, so one context may render from several threads at once.
class ImagingContext {
public:
    ImagingContext() = default;
    ImagingContext(const ImagingContext&) = delete;
    ImagingContext& operator=(const ImagingContext&) = delete;

    // A bitmap of the image's integral extent; its extent is that integral extent. Null for a
    // null image.
    ImageRef render(const ImageRef& image) const;

    // A bitmap of the integral extent of `bounds`; the parts of it outside the image's pixels
    // are transparent. An image that already is exactly that packed bitmap comes back as it
    // is (images never change, so sharing its pixels is safe and saves a copy). Null for a null image, empty
    // or non-finite bounds, or bounds beyond kMaxImageDimension / kMaxImagePixels.
    ImageRef render(const ImageRef& image, const Rect& bounds) const;

    // Writes the same pixels into caller memory of integralExtentOf(bounds) pixels, rows
    // bytesPerRow apart (at least width * 4). False, writing nothing, when the arguments do
    // not fit together.
    bool render(const ImageRef& image, const Rect& bounds, std::uint8_t* destination,
                std::size_t bytesPerRow) const;
};

}  // namespace platform
