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

// Reads a whole file into memory. nullopt (and a reason in `error`) when it cannot be read.
std::optional<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path& path,
                                                       std::string* error = nullptr);

// Decodes a JPEG or PNG picture, told apart by its first bytes (not by the file name).
ImageRef decodeImage(std::span<const std::uint8_t> bytes, std::string* error = nullptr);
ImageRef readImage(const std::filesystem::path& path, std::string* error = nullptr);
// Reads a picture that is scaled down next: a JPEG at the smallest size still at least
// atLeast(full size) in both directions (see decodeJpeg), a PNG whole. `fullSize`, when
// given, receives the picture's own size.
ImageRef readImage(const std::filesystem::path& path, const std::function<Size(Size)>& atLeast,
                   Size* fullSize, std::string* error = nullptr);

}  // namespace platform
