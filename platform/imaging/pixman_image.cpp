/*
 * Hands caller-owned pixels to pixman without copying them, and sets their sampling filter, edge
 * repeat and affine transform. On invalid arguments the image stays null: setBilinearPadded() then
 * does nothing and setAffine() returns false.
 */
#include "platform/imaging/pixman_image.h"

namespace platform {

PixmanImage::PixmanImage(const std::uint8_t* data, int width, int height, std::size_t bytesPerRow,
                         bool opaque) {
    // Rows must be whole 32-bit words, and pixman takes the stride as an int, so it is capped at 1
    // GiB.
    if (!data || width <= 0 || height <= 0 || bytesPerRow % 4 != 0 || bytesPerRow > std::size_t(1) << 30)
        return;
    // pixman takes writable bits; sources are only read.
    auto* bits = reinterpret_cast<std::uint32_t*>(const_cast<std::uint8_t*>(data));
    // The no-clear variant leaves the bits as they are; they already hold the source pixels.
    image_ = pixman_image_create_bits_no_clear(opaque ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8, width, height,
                                               bits, int(bytesPerRow));
}

PixmanImage::~PixmanImage() {
    if (image_) pixman_image_unref(image_);
}

void PixmanImage::setBilinearPadded() {
    if (!image_) return;
    pixman_image_set_filter(image_, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(image_, PIXMAN_REPEAT_PAD);
}

bool PixmanImage::setAffine(const double m[6]) {
    if (!image_) return false;
    pixman_f_transform f;
    pixman_f_transform_init_identity(&f);
    // The six values fill the first two rows of the 3 x 3 matrix, and the third row keeps the
    // identity's (0, 0, 1).
    for (int i = 0; i < 3; ++i) {
        f.m[0][i] = m[i];
        f.m[1][i] = m[3 + i];
    }
    pixman_transform t;
    // The conversion to pixman's fixed-point form fails when a coefficient is out of its range.
    if (!pixman_transform_from_pixman_f_transform(&t, &f)) return false;
    return pixman_image_set_transform(image_, &t);
}

}  // namespace platform
