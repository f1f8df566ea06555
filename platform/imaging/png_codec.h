#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/imaging/image.h"

namespace platform {

// PNG reading and writing with libpng. Any PNG (palette, grey, 16-bit, with or without
// alpha, with a gamma or colour-space chunk) is read as 8-bit sRGB and premultiplied; a
// written PNG holds straight (unpremultiplied) 8-bit sRGB RGBA. Writing and reading back
// gives the same premultiplied pixels.
//
// Failures (not a PNG, bad CRC, truncated data, sizes beyond kMaxImageDimension /
// kMaxImagePixels, unreadable or unwritable files) give a null image or nullopt / false and,
// when `error` is given, a one-line reason.
ImageRef decodePng(std::span<const std::uint8_t> bytes, std::string* error = nullptr);
ImageRef readPng(const std::filesystem::path& path, std::string* error = nullptr);

std::optional<std::vector<std::uint8_t>> encodePng(const Image& image, std::string* error = nullptr);
bool writePng(const Image& image, const std::filesystem::path& path, std::string* error = nullptr);

}  // namespace platform
