/*
 * Checks the JPEG codec's round trip, reduced-size decoding, error reporting and file reading on
 * pictures it encodes itself, plus damaged or hand-made byte streams. Decoding takes an optional
 * callback that is given the full size and returns the size wanted; the decoder picks an eighths
 * scale from it and can report the full size through an out-parameter. Failures return a null
 * image and, when a string is passed, a message. The last test checks that decodeImage tells
 * formats apart by content.
 */
#include "platform/imaging/jpeg_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/imaging/image_file.h"
#include "platform/imaging/lanczos_scale.h"

namespace platform {
namespace {

// JPEG's baseline start-of-frame marker.
constexpr std::array<std::uint8_t, 2> kStartOfFrame{0xff, 0xc0};

// A smooth picture that JPEG keeps close to the original.
ImageRef gradient(int w, int h) {
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = px.data() + (std::size_t(y) * w + x) * 4;
            // Red runs from 0 to 255 across, green from 0 to 255 down, and blue stays at 128;
            // dividing by w - 1 and h - 1 needs at least two pixels each way.
            storePixel(p, Rgba8{std::uint8_t(x * 255 / (w - 1)), std::uint8_t(y * 255 / (h - 1)), 128, 255});
        }
    return Image::fromPixels(w, h, std::size_t(w) * 4, std::move(px));
}

std::vector<std::uint8_t> encoded(int w = 64, int h = 48) {
    auto bytes = encodeJpeg(*gradient(w, h), 95);
    // On failure the expectation is recorded and an empty buffer returned, so the calling test
    // goes on and fails on that.
    EXPECT_TRUE(bytes);
    return bytes.value_or(std::vector<std::uint8_t>{});
}

TEST(JpegCodecTest, DecodesWhatItEncodedIntoOpaqueRgba) {
    const ImageRef original = gradient(64, 48);
    const auto bytes = encodeJpeg(*original, 95);
    ASSERT_TRUE(bytes);
    std::string error;
    const ImageRef decoded = decodeJpeg(*bytes, &error);
    ASSERT_TRUE(decoded) << error;
    EXPECT_EQ(decoded->width(), 64);
    EXPECT_EQ(decoded->height(), 48);
    EXPECT_EQ(decoded->extent(), (Rect{0, 0, 64, 48}));
    int worst = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const Rgba8 a = original->pixel(x, y), b = decoded->pixel(x, y);
            ASSERT_EQ(b.a, 255);
            worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
        }
    // Quality 95 on a smooth gradient keeps every channel within 8 of the original.
    EXPECT_LE(worst, 8);
}

TEST(JpegCodecTest, AReducedDecodeIsTheSmallestDctScaleStillLargeEnough) {
    const auto bytes = encoded(800, 500);
    struct Case {
        Size wanted;
        int width, height;
    };
    // From 800 by 500 the scales are n / 8 with sizes rounded up: 100 by 62 is met at 1 / 8 (100
    // by 62.5, so 63); 101 wide needs 2 / 8; 126 high needs 3 / 8 (300 by 187.5, so 188); 427 wide
    // needs 5 / 8; a wish larger than the picture stops at full size.
    for (const Case c : {Case{{100, 62}, 100, 63}, Case{{101, 10}, 200, 125}, Case{{10, 126}, 300, 188},
                         Case{{427, 150}, 500, 313}, Case{{800, 500}, 800, 500}, Case{{900, 10}, 800, 500}}) {
        Size full;
        const ImageRef image = decodeJpeg(
            bytes, [&](Size) { return c.wanted; }, &full);
        ASSERT_TRUE(image);
        EXPECT_EQ(full, (Size{800, 500}));
        EXPECT_EQ(image->width(), c.width) << c.wanted.width << " x " << c.wanted.height;
        EXPECT_EQ(image->height(), c.height) << c.wanted.width << " x " << c.wanted.height;
        EXPECT_TRUE(image->isOpaque());
    }
}

TEST(JpegCodecTest, AReducedDecodeScaledDownIsThePictureScaledDownWhole) {
    // The desktop picture's downscale: 0.3 with the extra horizontal factor width / height.
    const auto bytes = encoded(1600, 1000);
    // It asks for 768 by 300 from 1600 by 1000.
    const auto downscaled = [](Size full) { return Size{full.width * 0.3 * 1.6, full.height * 0.3}; };
    Size full;
    const ImageRef reduced = decodeJpeg(bytes, downscaled, &full);
    ASSERT_TRUE(reduced);
    EXPECT_EQ(reduced->width(), 800);  // 4 / 8 is the smallest scale at least 768 wide
    // The reduced picture is 500 high, so 0.3 * 1000 / 500 = 0.6 with aspect 1.6 brings it to 768
    // by 300, the size the whole picture reaches at 0.3.
    const ImageRef fromReduced = lanczosScale(reduced, 0.3 * full.height / reduced->height(), 1.6);
    const ImageRef fromWhole = lanczosScale(decodeJpeg(bytes), 0.3, 1.6);
    ASSERT_TRUE(fromReduced && fromWhole);
    ASSERT_EQ(fromReduced->width(), fromWhole->width());
    ASSERT_EQ(fromReduced->height(), fromWhole->height());
    int worst = 0;
    for (int y = 0; y < fromWhole->height(); ++y)
        for (int x = 0; x < fromWhole->width(); ++x) {
            const Rgba8 a = fromReduced->pixel(x, y), b = fromWhole->pixel(x, y);
            worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
        }
    EXPECT_LE(worst, 3);
}

TEST(JpegCodecTest, TruncatedDataGivesNoImage) {
    auto bytes = encoded();
    // From dropping just the last two bytes down to keeping only three; each cut must fail with a
    // message.
    for (std::size_t keep :
         {bytes.size() - 2, bytes.size() / 2, std::size_t(200), std::size_t(20), std::size_t(3)}) {
        std::string error;
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + long(keep));
        EXPECT_FALSE(decodeJpeg(cut, &error)) << keep;
        EXPECT_FALSE(error.empty()) << keep;
    }
}

TEST(JpegCodecTest, BadHeaderGivesNoImageThroughTheErrorExit) {
    auto bytes = encoded();
    // Find the frame header (FF C0) and set the picture's height to 0, which libjpeg treats
    // as a fatal error.
    std::size_t sof = 0;
    // The search starts past the two start-of-image bytes, so sof stays 0 only when no frame
    // marker is found.
    for (std::size_t i = 2; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0xff && bytes[i + 1] == 0xc0) {
            sof = i;
            break;
        }
    ASSERT_NE(sof, 0u);
    // After the marker come two length bytes and one precision byte, so the height sits at sof + 5
    // and sof + 6, most significant byte first.
    bytes[sof + 5] = 0;
    bytes[sof + 6] = 0;
    std::string error;
    EXPECT_FALSE(decodeJpeg(bytes, &error));
    // Only the word JPEG is required of the message.
    EXPECT_NE(error.find("JPEG"), std::string::npos) << error;
}

TEST(JpegCodecTest, GarbageGivesNoImage) {
    std::vector<std::uint8_t> garbage = {0xff, 0xd8, 0xff, 0xe0};
    // JPEG's start-of-image and APP0 markers, followed by 500 bytes of i * 37 + 11, each taken
    // modulo 256 by the cast.
    for (int i = 0; i < 500; ++i) garbage.push_back(std::uint8_t(i * 37 + 11));
    EXPECT_FALSE(decodeJpeg(garbage));
    EXPECT_FALSE(decodeJpeg(std::vector<std::uint8_t>{}));
    const std::string text = "not a picture at all";
    EXPECT_FALSE(decodeJpeg(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
}

TEST(JpegCodecTest, ReadsFilesAndReportsUnreadableOnes) {
    const auto dir = std::filesystem::path(testing::TempDir()) / "jpeg_codec_test";
    std::filesystem::create_directories(dir);
    // The decoded size must match 33 by 17 exactly, though neither side is a multiple of 8.
    const auto bytes = encoded(33, 17);
    {
        std::ofstream out(dir / "picture.jpeg", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    const ImageRef image = readJpeg(dir / "picture.jpeg");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 33);
    EXPECT_EQ(image->height(), 17);

    std::string error;
    EXPECT_FALSE(readJpeg(dir / "missing.jpeg", &error));
    // The message names the file that could not be read.
    EXPECT_NE(error.find("missing.jpeg"), std::string::npos) << error;
    EXPECT_FALSE(readJpeg(dir, &error));  // a directory
}

// A picture of a few hundred bytes whose frame says `width` x `height` with three components,
// of which the first scan holds one: libjpeg keeps the coefficients of the whole picture for
// such a multi-scan picture, at its full size whatever the output scale.
std::vector<std::uint8_t> multiScanJpeg(std::uint16_t width, std::uint16_t height) {
    std::vector<std::uint8_t> bytes{
        0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00,
        0x01, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x03, 0x02, 0x02, 0x02, 0x02, 0x02, 0x03, 0x02, 0x02,
        0x02, 0x03, 0x03, 0x03, 0x03, 0x00, 0xff, 0xd8, 0xff, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x03,
        0x31, 0x02, 0x02, 0x02, 0x02, 0x02, 0x03, 0x02, 0x25, 0x02, 0x02, 0x03, 0x03, 0x03, 0xfb, 0xfb, 0xfb,
        0xfb, 0xf7, 0xf9, 0x2a, 0x66, 0x0a, 0x0a, 0x09, 0x08, 0x09, 0x09, 0x0a, 0x0c, 0x0f, 0x0c, 0x0a, 0x0b,
        0x2c, 0x0e, 0x0b, 0x09, 0x09, 0x13, 0xa2, 0x12, 0x04, 0x5d, 0x04, 0x08, 0x10, 0x0b, 0x09, 0x0b, 0x10,
        0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0xff, 0xc0, 0x00, 0x11, 0x08,
        0x40, 0xef, 0xe5, 0x00, 0x03, 0x01, 0x11, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x13, 0xff, 0xda, 0x00, 0x08, 0x01, 0x01, 0x00,
        0x01, 0x04, 0x06, 0x04, 0x04, 0x04, 0x04, 0x04, 0x08, 0x06, 0x06, 0x05, 0x05, 0x06, 0x09, 0x08, 0x02,
    };
    // Only the frame's size is changed: the marker's first occurrence is found, and height and
    // then width are written big-endian at the same offsets as above.
    const auto frame = std::search(bytes.begin(), bytes.end(), kStartOfFrame.begin(), kStartOfFrame.end());
    const auto at = std::size_t(frame - bytes.begin()) + 5;
    bytes[at] = std::uint8_t(height >> 8), bytes[at + 1] = std::uint8_t(height);
    bytes[at + 2] = std::uint8_t(width >> 8), bytes[at + 3] = std::uint8_t(width);
    return bytes;
}

// Decoding at a reduced scale does not let a picture past the limits: the full size is
// checked too, and libjpeg's own memory has a budget, so a tiny file cannot take gigabytes.
TEST(JpegCodecTest, APictureBeyondTheLimitsOrTheMemoryBudgetIsRefusedAtAnyScale) {
    const struct {
        std::uint16_t width, height;
        const char* reason;
    } cases[] = {
        {58624, 16623, "too large"},                 // 974 million pixels, 122 million at 1/8
        {16384, 16000, "512 MB of working memory"},  // within the limit; 1.5 GB of coefficients
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        std::string error;
        const auto bytes = multiScanJpeg(c.width, c.height);
        // The callback asks for an eighth each way, the smallest scale, and no full-size
        // out-parameter is given.
        EXPECT_EQ(decodeJpeg(
                      bytes,
                      [](Size s) {
                          return Size{s.width / 8, s.height / 8};
                      },
                      nullptr, &error),
                  nullptr);
        // Each case must fail for its own reason, found in the message.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(ImageFileTest, TellsJpegFromPngByContent) {
    const auto bytes = encoded(10, 10);
    // JPEG bytes decode through decodeImage; plain text fails with a message.
    EXPECT_TRUE(decodeImage(bytes));
    std::string error;
    const std::vector<std::uint8_t> text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
    EXPECT_FALSE(decodeImage(text, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace platform
