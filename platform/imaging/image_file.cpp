#include "platform/imaging/image_file.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <system_error>

#include "platform/imaging/jpeg_codec.h"
#include "platform/imaging/png_codec.h"

namespace platform {

namespace {

// Larger files are refused: no picture the program reads comes near this.
constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t(1) << 30;

void setError(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

bool isJpeg(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path& path,
                                                       std::string* error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        setError(error, "cannot read " + path.string() + ": not a readable file");
        return std::nullopt;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxFileBytes) {
        setError(error, "cannot read " + path.string() + (ec ? ": " + ec.message() : ": file too large"));
        return std::nullopt;
    }
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rbe"));
    if (!file) {
        setError(error, "cannot open " + path.string());
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    const std::size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file.get());
    if (got != bytes.size() || std::ferror(file.get())) {
        setError(error, "cannot read " + path.string() + ": short read");
        return std::nullopt;
    }
    return bytes;
}

ImageRef decodeImage(std::span<const std::uint8_t> bytes, std::string* error) {
    static constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (isJpeg(bytes)) return decodeJpeg(bytes, error);
    if (bytes.size() >= 8 && std::equal(bytes.begin(), bytes.begin() + 8, kPngSignature)) {
        return decodePng(bytes, error);
    }
    setError(error, "not a JPEG or PNG picture");
    return nullptr;
}

ImageRef readImage(const std::filesystem::path& path, std::string* error) {
    auto bytes = readFileBytes(path, error);
    if (!bytes) return nullptr;
    return decodeImage(*bytes, error);
}

ImageRef readImage(const std::filesystem::path& path, const std::function<Size(Size)>& atLeast,
                   Size* fullSize, std::string* error) {
    auto bytes = readFileBytes(path, error);
    if (!bytes) return nullptr;
    if (isJpeg(*bytes)) return decodeJpeg(*bytes, atLeast, fullSize, error);
    ImageRef image = decodeImage(*bytes, error);
    if (image && fullSize) *fullSize = Size{double(image->width()), double(image->height())};
    return image;
}

}  // namespace platform
