#pragma once

#include <pixman.h>

#include <cstddef>
#include <cstdint>

#include "platform/imaging/image.h"

namespace platform {

// The program's pixels handed to pixman without copying them: they are pixman's a8r8g8b8
// (told x8r8g8b8 when known opaque, which lets pixman skip their alpha). The pixels must
// outlive the wrapper.
class PixmanImage {
public:
    PixmanImage(const std::uint8_t* data, int width, int height, std::size_t bytesPerRow, bool opaque);
    explicit PixmanImage(const Image& image)
        : PixmanImage(image.data(), image.width(), image.height(), image.bytesPerRow(), image.isOpaque()) {}
    ~PixmanImage();
    PixmanImage(const PixmanImage&) = delete;
    PixmanImage& operator=(const PixmanImage&) = delete;

    pixman_image_t* get() const { return image_; }
    explicit operator bool() const { return image_ != nullptr; }

    // Samples bilinearly between pixel centres; beyond the edges the edge pixels repeat.
    void setBilinearPadded();
    // Maps destination pixel coordinates to this image's: source = m * (x, y, 1), rows
    // (m[0], m[1], m[2]) and (m[3], m[4], m[5]). False when pixman cannot hold the map.
    bool setAffine(const double m[6]);

private:
    pixman_image_t* image_ = nullptr;
};

}  // namespace platform
