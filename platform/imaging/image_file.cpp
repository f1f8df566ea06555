/*
 * Reads picture files into images. readFileBytes() opens the path as a regular file, sizes it with
 * fstat and reads it whole. decodeImage() picks the JPEG or PNG codec from the leading bytes, and
 * the readImage() overloads chain the two steps. Errors travel as text through an optional
 * out-string, and each failure returns null or nullopt.
 */
#include "platform/imaging/image_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/base/file_access.h"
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
    // A JPEG begins with the bytes FF D8 followed by the FF of the next marker.
    return bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path& path,
                                                       std::string* error) {
    int opening = 0;
    const int fd = openRegularFile(path.string(), opening);
    // A failed open leaves in `opening` either kNotARegularFile or an errno value, which strerror
    // turns into text.
    if (fd < 0) {
        setError(error, "cannot read " + path.string() + ": " +
                            (opening == kNotARegularFile ? std::string("not a regular file")
                                                         : std::string(std::strerror(opening))));
        return std::nullopt;
    }
    struct stat st;
    const bool measured = ::fstat(fd, &st) == 0;
    // The size is checked before the vector is allocated. A negative st_size becomes huge after
    // the cast, so it is refused as well.
    if (!measured || static_cast<std::uintmax_t>(st.st_size) > kMaxFileBytes) {
        setError(error, "cannot read " + path.string() + ": " +
                            (measured ? std::string("file too large") : std::string(std::strerror(errno))));
        ::close(fd);
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        // A read interrupted by a signal is retried. End of file or any other error stops the
        // loop, and partial reads add up.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // This is also the path when the file shrank between fstat and the reads.
    if (got != bytes.size()) {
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
    // Only the JPEG decoder receives the size hint and reports the full size itself. For other
    // formats the picture is decoded whole and its pixel grid stands as the full size.
    if (isJpeg(*bytes)) return decodeJpeg(*bytes, atLeast, fullSize, error);
    ImageRef image = decodeImage(*bytes, error);
    if (image && fullSize) *fullSize = Size{double(image->width()), double(image->height())};
    return image;
}

}  // namespace platform
