// Pictures from anywhere (a desktop picture, an icon file): PNG and JPEG data is decoded
// within the size limits or refused with a reason, and a decoded picture is a whole,
// premultiplied one. The first byte chooses the way in: told apart by the bytes, or a JPEG
// decoded at a reduced scale.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/imaging/image_file.h"
#include "platform/imaging/jpeg_codec.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

void checkPicture(const platform::ImageRef& image, const std::string& reason) {
    using namespace platform;
    if (!image) {
        FUZZ_CHECK(!reason.empty());
        return;
    }
    FUZZ_CHECK(image->width() > 0 && image->height() > 0);
    FUZZ_CHECK(image->width() <= kMaxImageDimension && image->height() <= kMaxImageDimension);
    FUZZ_CHECK(std::int64_t(image->width()) * image->height() <= kMaxImagePixels);
    const auto pixels = image->packedPixels();
    FUZZ_CHECK(pixels.size() == std::size_t(image->width()) * image->height() * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        const platform::Rgba8 p = platform::loadPixel(pixels.data() + i);
        FUZZ_CHECK(p.r <= p.a && p.g <= p.a && p.b <= p.a);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform;
    if (size == 0) return 0;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    std::string reason;
    if (data[0] % 2 == 0) {
        checkPicture(decodeImage(bytes, &reason), reason);
        return 0;
    }
    const int divisor = 1 + data[0] / 2 % 8;
    Size full;
    const ImageRef image = decodeJpeg(
        bytes,
        [&](Size s) {
            return Size{s.width / divisor, s.height / divisor};
        },
        &full, &reason);
    checkPicture(image, reason);
    if (image) FUZZ_CHECK(image->width() <= full.width && image->height() <= full.height);
    return 0;
}
