#include "platform/imaging/jpeg_codec.h"

// clang-format off
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "platform/imaging/image_file.h"

namespace platform {

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return. Ours jumps back
// to the setjmp of the step that made the libjpeg call. Every step that may jump is a plain
// function whose frame (and every libjpeg frame above it) holds only trivially destructible
// objects, so the jump never skips a destructor.
struct ErrorManager {
    jpeg_error_mgr pub;  // first, so that a j_common_ptr's err can be cast back
    std::jmp_buf jump;
    bool corrupt = false;
    char message[JMSG_LENGTH_MAX] = {};
};

void onErrorExit(j_common_ptr cinfo) {
    auto* mgr = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, mgr->message);
    std::longjmp(mgr->jump, 1);
}

// Warnings about damaged data mean the decoder filled in the missing part itself (grey
// blocks, a fake end of image). Those count as failures; harmless notes (stray bytes
// between markers, an unknown JFIF revision) do not.
bool isCorruptDataWarning(int code) {
    switch (code) {
        case JWRN_ARITH_BAD_CODE:
        case JWRN_BOGUS_PROGRESSION:
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_JPEG_EOF:
        case JWRN_MUST_RESYNC:
        case JWRN_NOT_SEQUENTIAL:
            return true;
        default:
            return false;
    }
}

void onEmitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace messages
    auto* mgr = reinterpret_cast<ErrorManager*>(cinfo->err);
    cinfo->err->num_warnings++;
    if (!mgr->corrupt && isCorruptDataWarning(cinfo->err->msg_code)) {
        mgr->corrupt = true;
        (*cinfo->err->format_message)(cinfo, mgr->message);
    }
}

void onOutputMessage(j_common_ptr) {}  // nothing is ever printed to stderr

void installErrorManager(ErrorManager& mgr) {
    jpeg_std_error(&mgr.pub);
    mgr.pub.error_exit = onErrorExit;
    mgr.pub.emit_message = onEmitMessage;
    mgr.pub.output_message = onOutputMessage;
}

void setError(std::string* error, const std::string& message) {
    if (error) *error = message;
}

constexpr long kMaxWorkingMemory = 512L * 1024 * 1024;

// Within the limits: the full picture as well as the output, for libjpeg works on the full
// picture even when it scales the output down.
bool withinLimits(JDIMENSION w, JDIMENSION h) {
    return w > 0 && h > 0 && w <= JDIMENSION(kMaxImageDimension) && h <= JDIMENSION(kMaxImageDimension) &&
           std::int64_t(w) * h <= kMaxImagePixels;
}

struct Decoder {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    bool created = false;
};

bool readHeader(Decoder& d, const std::uint8_t* data, std::size_t size) {
    if (setjmp(d.err.jump)) return false;
    jpeg_create_decompress(&d.cinfo);
    d.created = true;
    jpeg_mem_src(&d.cinfo, data, static_cast<unsigned long>(size));
    // libjpeg's own memory (a progressive or multi-scan picture keeps the coefficients of the
    // whole picture at its full size, whatever the output scale): beyond this budget the
    // decoding fails instead of taking gigabytes for a picture of a few hundred bytes.
    d.cinfo.mem->max_memory_to_use = kMaxWorkingMemory;
    jpeg_read_header(&d.cinfo, TRUE);
    if (d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK) {
        d.cinfo.out_color_space = JCS_CMYK;
    } else {
        d.cinfo.out_color_space = JCS_EXT_BGRA;  // straight into the pixels' layout, alpha 255
    }
    return true;
}

// Decodes at n / 8 of the full size (libjpeg-turbo scales in its inverse DCT).
bool setScale(Decoder& d, unsigned eighths) {
    if (setjmp(d.err.jump)) return false;
    d.cinfo.scale_num = eighths;
    d.cinfo.scale_denom = 8;
    jpeg_calc_output_dimensions(&d.cinfo);
    return true;
}

// The fewest eighths at which a full x full-high picture comes out at least `wanted` in
// both directions (libjpeg rounds a scaled size up).
unsigned eighthsFor(JDIMENSION fullWidth, JDIMENSION fullHeight, const Size& wanted) {
    for (unsigned n = 1; n < 8; ++n) {
        const double w = std::ceil(double(fullWidth) * n / 8), h = std::ceil(double(fullHeight) * n / 8);
        if (w >= wanted.width && h >= wanted.height) return n;
    }
    return 8;
}

bool decodeRows(Decoder& d, std::uint8_t* pixels, std::size_t bytesPerRow) {
    if (setjmp(d.err.jump)) return false;
    jpeg_start_decompress(&d.cinfo);
    JSAMPROW rows[16];
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        const unsigned first = d.cinfo.output_scanline;
        const unsigned count = std::min<unsigned>(16, d.cinfo.output_height - first);
        for (unsigned i = 0; i < count; ++i) rows[i] = pixels + std::size_t(first + i) * bytesPerRow;
        jpeg_read_scanlines(&d.cinfo, rows, count);
    }
    jpeg_finish_decompress(&d.cinfo);
    return true;
}

void destroy(Decoder& d) {
    if (d.created) jpeg_destroy_decompress(&d.cinfo);
    d.created = false;
}

// Adobe writes CMYK JPEGs with inverted components, which is what every CMYK JPEG in
// practice is; for inverted components the colour is simply c * k. libjpeg leaves C, M, Y,
// K bytes; each pixel becomes its opaque colour in place.
void cmykToPixels(std::uint8_t* pixels, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* p = pixels + i * 4;
        const unsigned k = p[3];
        const auto times = [k](unsigned c) { return std::uint8_t((c * k + 127) / 255); };
        storePixel(p, Rgba8{times(p[0]), times(p[1]), times(p[2]), 255});
    }
}

}  // namespace

ImageRef decodeJpeg(std::span<const std::uint8_t> bytes, std::string* error) {
    return decodeJpeg(bytes, nullptr, nullptr, error);
}

ImageRef decodeJpeg(std::span<const std::uint8_t> bytes, const std::function<Size(Size)>& atLeast,
                    Size* fullSize, std::string* error) {
    if (bytes.size() < 4) {
        setError(error, "not a JPEG picture: too short");
        return nullptr;
    }
    Decoder d;
    d.cinfo.err = &d.err.pub;
    installErrorManager(d.err);
    if (!readHeader(d, bytes.data(), bytes.size())) {
        setError(error, std::string("not a readable JPEG picture: ") + d.err.message);
        destroy(d);
        return nullptr;
    }
    const Size full{double(d.cinfo.image_width), double(d.cinfo.image_height)};
    if (fullSize) *fullSize = full;
    if (!withinLimits(d.cinfo.image_width, d.cinfo.image_height)) {
        setError(error, "JPEG picture too large: " + std::to_string(d.cinfo.image_width) + " x " +
                            std::to_string(d.cinfo.image_height));
        destroy(d);
        return nullptr;
    }
    const unsigned eighths =
        atLeast ? eighthsFor(d.cinfo.image_width, d.cinfo.image_height, atLeast(full)) : 8;
    if (!setScale(d, eighths)) {
        setError(error, std::string("not a readable JPEG picture: ") + d.err.message);
        destroy(d);
        return nullptr;
    }
    const JDIMENSION w = d.cinfo.output_width;
    const JDIMENSION h = d.cinfo.output_height;
    if (!withinLimits(w, h)) {
        setError(error, "JPEG picture too large: " + std::to_string(w) + " x " + std::to_string(h));
        destroy(d);
        return nullptr;
    }
    // libjpeg writes every row, so the buffer is not zero-filled first.
    const std::size_t bytesPerRow = std::size_t(w) * 4;
    const std::size_t size = bytesPerRow * h;
    PixelBytes pixels = Image::allocate(size);
    if (!pixels) {
        setError(error, "out of memory for a JPEG picture");
        destroy(d);
        return nullptr;
    }
    const bool ok = decodeRows(d, pixels.get(), bytesPerRow);
    const bool cmyk = d.cinfo.out_color_space == JCS_CMYK;
    const bool outOfBudget = !ok && d.cinfo.err->msg_code == JERR_NO_BACKING_STORE;
    destroy(d);
    if (!ok) {
        setError(error, outOfBudget
                            ? "JPEG picture too large to decode: it needs more than " +
                                  std::to_string(kMaxWorkingMemory / 1024 / 1024) + " MB of working memory"
                            : std::string("corrupt JPEG picture: ") + d.err.message);
        return nullptr;
    }
    if (d.err.corrupt) {
        setError(error, std::string("corrupt JPEG picture: ") + d.err.message);
        return nullptr;
    }
    if (cmyk) cmykToPixels(pixels.get(), std::size_t(w) * h);
    const ImageRef image = Image::fromPixels(int(w), int(h), bytesPerRow, std::move(pixels), size);
    return image ? image->markedOpaque() : nullptr;  // JPEG has no alpha
}

ImageRef readJpeg(const std::filesystem::path& path, std::string* error) {
    auto bytes = readFileBytes(path, error);
    if (!bytes) return nullptr;
    return decodeJpeg(*bytes, error);
}

namespace {

struct Encoder {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    bool created = false;
    unsigned char* out = nullptr;  // malloc'ed by the memory destination
    unsigned long outSize = 0;
};

bool encodeRows(Encoder& e, const Image& image, int quality) {
    if (setjmp(e.err.jump)) return false;
    jpeg_create_compress(&e.cinfo);
    e.created = true;
    jpeg_mem_dest(&e.cinfo, &e.out, &e.outSize);
    e.cinfo.image_width = JDIMENSION(image.width());
    e.cinfo.image_height = JDIMENSION(image.height());
    e.cinfo.input_components = 4;
    e.cinfo.in_color_space = JCS_EXT_BGRX;  // the pixels' byte order; the alpha byte is ignored
    jpeg_set_defaults(&e.cinfo);
    jpeg_set_quality(&e.cinfo, quality, TRUE);
    jpeg_start_compress(&e.cinfo, TRUE);
    while (e.cinfo.next_scanline < e.cinfo.image_height) {
        // libjpeg takes non-const rows but only reads them.
        JSAMPROW row = const_cast<JSAMPROW>(image.row(int(e.cinfo.next_scanline)));
        jpeg_write_scanlines(&e.cinfo, &row, 1);
    }
    jpeg_finish_compress(&e.cinfo);
    return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encodeJpeg(const Image& image, int quality, std::string* error) {
    Encoder e;
    e.cinfo.err = &e.err.pub;
    installErrorManager(e.err);
    const bool ok = encodeRows(e, image, std::clamp(quality, 1, 100));
    if (e.created) jpeg_destroy_compress(&e.cinfo);
    std::optional<std::vector<std::uint8_t>> result;
    if (ok && e.out) {
        try {
            result.emplace(e.out, e.out + e.outSize);
        } catch (const std::bad_alloc&) {
            setError(error, "out of memory for a JPEG picture");
        }
    } else {
        setError(error, std::string("cannot write JPEG: ") + e.err.message);
    }
    std::free(e.out);
    return result;
}

}  // namespace platform
