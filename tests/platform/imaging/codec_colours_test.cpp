// The colours of pictures through the codecs, checked against files that libpng and libjpeg
// write and read here in their own R, G, B(, A) byte order: red stays red through a file,
// whatever order the program keeps its pixels in.

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/imaging/image.h"
#include "platform/imaging/jpeg_codec.h"
#include "platform/imaging/png_codec.h"

namespace platform {
namespace {

struct ColourCase {
    const char* name;
    std::array<std::uint8_t, 4> straight;  // R, G, B, A as a file holds them
    Rgba8 premultiplied;
};

const ColourCase kColours[] = {
    {"red", {255, 0, 0, 255}, {255, 0, 0, 255}},
    {"green", {0, 255, 0, 255}, {0, 255, 0, 255}},
    {"blue", {0, 0, 255, 255}, {0, 0, 255, 255}},
    {"orange", {255, 128, 0, 255}, {255, 128, 0, 255}},
    {"dark blue", {20, 40, 200, 255}, {20, 40, 200, 255}},
    {"half-clear red", {255, 0, 0, 128}, {128, 0, 0, 128}},
    {"faint blue", {0, 0, 255, 64}, {0, 0, 64, 64}},
};

// Each colour a block of kSide x kSide pixels, side by side: JPEG keeps a block that fills
// its own 16 x 16 chroma blocks close to its colour.
constexpr int kSide = 16;
constexpr int kCount = int(std::size(kColours));

ImageRef colourStrip() {
    std::vector<std::uint8_t> px(std::size_t(kSide) * kCount * kSide * 4);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide * kCount; ++x)
            storePixel(&px[(std::size_t(y) * kSide * kCount + x) * 4], kColours[x / kSide].premultiplied);
    return Image::fromPixels(kSide * kCount, kSide, std::size_t(kSide) * kCount * 4, std::move(px));
}

// The strip as a file holds it: straight R, G, B, A rows, alpha left out when `alpha` is false.
std::vector<std::uint8_t> fileRows(bool alpha) {
    const int channels = alpha ? 4 : 3;
    std::vector<std::uint8_t> rows;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide * kCount; ++x)
            rows.insert(rows.end(), kColours[x / kSide].straight.begin(),
                        kColours[x / kSide].straight.begin() + channels);
    return rows;
}

// The centre of each colour's block.
int centreX(int i) { return i * kSide + kSide / 2; }

std::vector<std::uint8_t> pngElsewhere() {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kSide * kCount;
    image.height = kSide;
    image.format = PNG_FORMAT_RGBA;
    const std::vector<std::uint8_t> rows = fileRows(true);
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rows.data(), 0, nullptr));
    std::vector<std::uint8_t> bytes(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, rows.data(), 0, nullptr));
    return bytes;
}

std::vector<std::uint8_t> pngReadElsewhere(const std::vector<std::uint8_t>& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rows(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rows.data(), 0, nullptr)) rows.clear();
    png_image_free(&image);
    return rows;
}

std::vector<std::uint8_t> jpegElsewhere() {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = kSide * kCount;
    cinfo.image_height = kSide;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<std::uint8_t> rows = fileRows(false);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = rows.data() + std::size_t(cinfo.next_scanline) * kSide * kCount * 3;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<std::uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

// R, G, B rows of a JPEG; its width in `width`.
std::vector<std::uint8_t> jpegReadElsewhere(const std::vector<std::uint8_t>& bytes, int& width) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    width = int(cinfo.output_width);
    std::vector<std::uint8_t> rows(std::size_t(cinfo.output_width) * cinfo.output_height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = rows.data() + std::size_t(cinfo.output_scanline) * cinfo.output_width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return rows;
}

// JPEG's loss on a flat block of one colour.
constexpr int kJpegSlack = 6;

TEST(CodecColoursTest, APngWrittenElsewhereReadsInItsColours) {
    std::string error;
    const ImageRef image = decodePng(pngElsewhere(), &error);
    ASSERT_TRUE(image) << error;
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(image->pixel(centreX(i), kSide / 2), kColours[i].premultiplied) << kColours[i].name;
}

TEST(CodecColoursTest, APngWrittenHereReadsElsewhereInItsColours) {
    const auto bytes = encodePng(*colourStrip());
    ASSERT_TRUE(bytes);
    const std::vector<std::uint8_t> rows = pngReadElsewhere(*bytes);
    ASSERT_EQ(rows.size(), std::size_t(kSide) * kCount * kSide * 4);
    for (int i = 0; i < kCount; ++i) {
        const std::uint8_t* p = &rows[(std::size_t(kSide / 2) * kSide * kCount + centreX(i)) * 4];
        EXPECT_EQ((std::array<std::uint8_t, 4>{p[0], p[1], p[2], p[3]}), kColours[i].straight)
            << kColours[i].name;
    }
}

TEST(CodecColoursTest, AJpegWrittenElsewhereReadsInItsColours) {
    std::string error;
    const ImageRef image = decodeJpeg(jpegElsewhere(), &error);
    ASSERT_TRUE(image) << error;
    for (int i = 0; i < kCount; ++i) {
        if (kColours[i].straight[3] != 255) continue;  // JPEG has no alpha
        const Rgba8 p = image->pixel(centreX(i), kSide / 2);
        const Rgba8 want = kColours[i].premultiplied;
        EXPECT_NEAR(p.r, want.r, kJpegSlack) << kColours[i].name;
        EXPECT_NEAR(p.g, want.g, kJpegSlack) << kColours[i].name;
        EXPECT_NEAR(p.b, want.b, kJpegSlack) << kColours[i].name;
        EXPECT_EQ(p.a, 255) << kColours[i].name;
    }
}

TEST(CodecColoursTest, AJpegWrittenHereReadsElsewhereInItsColours) {
    const auto bytes = encodeJpeg(*colourStrip(), 95);
    ASSERT_TRUE(bytes);
    int width = 0;
    const std::vector<std::uint8_t> rows = jpegReadElsewhere(*bytes, width);
    ASSERT_EQ(width, kSide * kCount);
    for (int i = 0; i < kCount; ++i) {
        if (kColours[i].straight[3] != 255) continue;
        const std::uint8_t* p = &rows[(std::size_t(kSide / 2) * width + centreX(i)) * 3];
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(p[c], kColours[i].straight[c], kJpegSlack) << kColours[i].name << c;
    }
}

}  // namespace
}  // namespace platform
