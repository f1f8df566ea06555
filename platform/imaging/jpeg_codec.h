#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/imaging/image.h"

namespace platform {

// JPEG reading and writing with libjpeg-turbo. Decoding goes straight into the image's pixel
// layout (libjpeg-turbo writes B, G, R, A bytes; JPEG has no alpha, so every pixel is
// opaque), and encoding reads it as it is; greyscale and CMYK pictures are converted to RGB.
//
// Every failure gives a null image and, when `error` is given, a one-line reason: data that
// is not a JPEG, corrupt or truncated data (libjpeg's "premature end", bad Huffman code and
// similar corrupt-data warnings count as failures, so a half-decoded grey picture is never
// returned), sizes beyond kMaxImageDimension / kMaxImagePixels, unreadable files. libjpeg's
// fatal errors return to the caller through a jump buffer; nothing ever exits the process.
ImageRef decodeJpeg(std::span<const std::uint8_t> bytes, std::string* error = nullptr);
// The same, decoded at the smallest of libjpeg-turbo's DCT scales (1/8, 2/8 ... 8/8) at which
// the picture still is at least atLeast(full size) pixels wide and high: a picture that is
// scaled down next is read at a fraction of the cost. `fullSize`, when given, receives the
// picture's own size. Without `atLeast` the picture is read whole.
ImageRef decodeJpeg(std::span<const std::uint8_t> bytes, const std::function<Size(Size)>& atLeast,
                    Size* fullSize, std::string* error = nullptr);
ImageRef readJpeg(const std::filesystem::path& path, std::string* error = nullptr);

// Baseline JPEG of the image's pixels at the given quality (1 ... 100, clamped). The colour
// is written as it is stored, which for a premultiplied image means composited over black.
std::optional<std::vector<std::uint8_t>> encodeJpeg(const Image& image, int quality,
                                                    std::string* error = nullptr);

}  // namespace platform
