/*
 * Converts between PNG bytes and premultiplied images with libpng. Decoding uses the simplified
 * png_image interface: it checks the signature, reads the header, checks the size limits, reads
 * straight BGRA into a new buffer, then premultiplies in place. Encoding uses the full write
 * interface with its own write, error and warning callbacks. A setjmp in encodeRows catches libpng
 * errors, and rows are unpremultiplied one at a time in a one-row buffer and appended to a byte
 * vector. readPng and writePng wrap these with file input and output.
 */
#include "platform/imaging/png_codec.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "platform/imaging/image_file.h"

namespace platform {

namespace {

void setError(std::string* error, const std::string& message) {
    if (error) *error = message;
}

// libpng's simplified interface catches its own errors (it longjmps inside libpng and
// returns 0), so nothing here needs a jump buffer of its own.
struct PngImage {
    png_image image;
    PngImage() {
        // libpng's simplified reader needs a zeroed png_image whose version is set before the
        // first call.
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
    }
    // Frees libpng's read state on every return path, including each early error return.
    ~PngImage() { png_image_free(&image); }
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;
};

// `count` is a number of pixels, not rows; the buffer has no padding between rows, so one flat
// pass covers the image.
void premultiplyRows(std::uint8_t* pixels, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* p = pixels + i * 4;
        const std::uint8_t a = p[kAlphaByte];
        // Opaque pixels already equal their premultiplied form.
        if (a == 255) continue;
        storePixel(p, Rgba8::fromStraight(p[kRedByte], p[kGreenByte], p[kBlueByte], a));
    }
}

}  // namespace

ImageRef decodePng(std::span<const std::uint8_t> bytes, std::string* error) {
    // Input shorter than the 8-byte signature is refused before png_sig_cmp could read past its
    // end.
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
        setError(error, "not a PNG picture");
        return nullptr;
    }
    PngImage png;
    if (!png_image_begin_read_from_memory(&png.image, bytes.data(), bytes.size())) {
        setError(error, std::string("not a readable PNG picture: ") + png.image.message);
        return nullptr;
    }
    const png_uint_32 w = png.image.width;
    const png_uint_32 h = png.image.height;
    // The limits are checked before allocating, with a 64-bit product, so the buffer size
    // bytesPerRow * h cannot overflow.
    if (w == 0 || h == 0 || w > png_uint_32(kMaxImageDimension) || h > png_uint_32(kMaxImageDimension) ||
        std::int64_t(w) * h > kMaxImagePixels) {
        setError(error, "PNG picture too large: " + std::to_string(w) + " x " + std::to_string(h));
        return nullptr;
    }
    // 8-bit sRGB, straight alpha, in the pixels' byte order (B, G, R, A).
    png.image.format = PNG_FORMAT_BGRA;
    // libpng writes every row, so the buffer is not zero-filled first.
    const std::size_t bytesPerRow = std::size_t(w) * 4;
    const std::size_t size = bytesPerRow * h;
    PixelBytes pixels = Image::allocate(size);
    if (!pixels) {
        setError(error, "out of memory for a PNG picture");
        return nullptr;
    }
    if (!png_image_finish_read(&png.image, nullptr, pixels.get(), png_int_32(bytesPerRow), nullptr)) {
        setError(error, std::string("corrupt PNG picture: ") + png.image.message);
        return nullptr;
    }
    // libpng yields straight alpha. For example, red 200 at alpha 128 gives t = 25728 and (25728 +
    // 100) >> 8 = 100.
    premultiplyRows(pixels.get(), std::size_t(w) * h);
    return Image::fromPixels(int(w), int(h), bytesPerRow, std::move(pixels), size);
}

ImageRef readPng(const std::filesystem::path& path, std::string* error) {
    auto bytes = readFileBytes(path, error);
    if (!bytes) return nullptr;
    return decodePng(*bytes, error);
}

namespace {

// The writer's state; libpng reports its errors by a jump back into encodeRows.
struct PngWriter {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<std::uint8_t> out;
    std::string message;
    ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

void appendBytes(png_structp png, png_bytep data, png_size_t size) {
    auto* w = static_cast<PngWriter*>(png_get_io_ptr(png));
    w->out.insert(w->out.end(), data, data + size);
}

// Records the message, then jumps back to the setjmp in encodeRows; libpng requires that an error
// handler never returns.
void pngError(png_structp png, png_const_charp message) {
    static_cast<PngWriter*>(png_get_error_ptr(png))->message = message;
    png_longjmp(png, 1);
}

// Warnings are dropped; only errors end the write.
void pngWarning(png_structp, png_const_charp) {}

// Row by row, each made straight in a buffer of one row: the picture is compressed once and
// never copied whole.
bool encodeRows(PngWriter& w, const Image& image, std::vector<std::uint8_t>& row) {
    // setjmp returns nonzero when pngError jumps back, which means the write failed part way.
    if (setjmp(png_jmpbuf(w.png))) return false;
    png_set_write_fn(w.png, &w, appendBytes, nullptr);
    png_set_IHDR(w.png, w.info, png_uint_32(image.width()), png_uint_32(image.height()), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB(w.png, w.info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(w.png, w.info);
    png_set_bgr(w.png);  // rows come in the pixels' byte order, B, G, R, A
    for (int y = 0; y < image.height(); ++y) {
        // The row is copied so that unpremultiplying never changes the image's own pixels.
        std::memcpy(row.data(), image.row(y), row.size());
        if (!image.isOpaque()) {
            // Straight alpha for the file: c * 255 / a, rounded; exact when read back and premultiplied.
            for (std::size_t i = 0; i < row.size(); i += 4) {
                std::uint8_t* p = row.data() + i;
                const unsigned a = p[kAlphaByte];
                if (a == 255) continue;
                for (const int c : {kRedByte, kGreenByte, kBlueByte})
                    p[c] = a == 0 ? 0 : std::uint8_t(std::min(255u, (p[c] * 255u + a / 2) / a));
            }
        }
        png_write_row(w.png, row.data());
    }
    // Finishes the stream, writing the trailing chunks through appendBytes.
    png_write_end(w.png, w.info);
    return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encodePng(const Image& image, std::string* error) {
    PngWriter w;
    // `w` is passed as the error pointer so that pngError can reach its message field.
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w, pngError, pngWarning);
    if (w.png) w.info = png_create_info_struct(w.png);
    if (!w.png || !w.info) {
        setError(error, "cannot write PNG: out of memory");
        return std::nullopt;
    }
    std::vector<std::uint8_t> row(std::size_t(image.width()) * 4);
    if (!encodeRows(w, image, row)) {
        setError(error, "cannot write PNG: " + w.message);
        return std::nullopt;
    }
    return std::move(w.out);
}

bool writePng(const Image& image, const std::filesystem::path& path, std::string* error) {
    auto bytes = encodePng(image, error);
    if (!bytes) return false;
    // The "e" in the mode asks glibc to open the file close-on-exec.
    std::FILE* f = std::fopen(path.c_str(), "wbe");
    if (!f) {
        setError(error, "cannot open " + path.string() + " for writing");
        return false;
    }
    const bool wrote = std::fwrite(bytes->data(), 1, bytes->size(), f) == bytes->size();
    // fclose is checked as well, because buffered bytes can still fail to reach the file when it
    // is closed.
    const bool closed = std::fclose(f) == 0;
    if (!wrote || !closed) {
        setError(error, "cannot write " + path.string());
        return false;
    }
    return true;
}

}  // namespace platform
