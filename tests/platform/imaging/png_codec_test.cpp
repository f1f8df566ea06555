#include "platform/imaging/png_codec.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/imaging/crop.h"
#include "platform/imaging/image_file.h"

namespace platform {
namespace {

// Every valid premultiplied (colour, alpha) pair: row a holds colours 0 ... a at alpha a.
ImageRef everyPremultipliedPair() {
    std::vector<std::uint8_t> px(256 * 256 * 4, 0);
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c <= a; ++c) {
            std::uint8_t* p = px.data() + (std::size_t(a) * 256 + c) * 4;
            storePixel(p, Rgba8{std::uint8_t(c), std::uint8_t(a - c), std::uint8_t(c / 2), std::uint8_t(a)});
        }
    return Image::fromPixels(256, 256, 256 * 4, std::move(px));
}

TEST(PngCodecTest, RoundTripKeepsEveryPremultipliedPixel) {
    const ImageRef original = everyPremultipliedPair();
    std::string error;
    const auto bytes = encodePng(*original, &error);
    ASSERT_TRUE(bytes) << error;
    const ImageRef decoded = decodePng(*bytes, &error);
    ASSERT_TRUE(decoded) << error;
    EXPECT_EQ(decoded->width(), 256);
    EXPECT_EQ(decoded->height(), 256);
    EXPECT_EQ(decoded->packedPixels(), original->packedPixels());
}

TEST(PngCodecTest, WritesPaddedRowsAsTheirPixels) {
    // A crop is a view with the source's longer rows.
    const ImageRef source = everyPremultipliedPair();
    const ImageRef part = crop(source, Rect{100, 150, 37, 20});
    ASSERT_TRUE(part);
    ASSERT_GT(part->bytesPerRow(), std::size_t(part->width()) * 4);
    const auto bytes = encodePng(*part);
    ASSERT_TRUE(bytes);
    const ImageRef decoded = decodePng(*bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->packedPixels(), part->packedPixels());
}

TEST(PngCodecTest, DamagedDataGivesNoImage) {
    const auto bytes = encodePng(*everyPremultipliedPair());
    ASSERT_TRUE(bytes);
    struct Damage {
        const char* name;
        std::vector<std::uint8_t> data;
    };
    std::vector<Damage> cases;
    cases.push_back(
        {"truncated", std::vector<std::uint8_t>(bytes->begin(), bytes->begin() + long(bytes->size() / 2))});
    cases.push_back({"signature only", std::vector<std::uint8_t>(bytes->begin(), bytes->begin() + 8)});
    std::vector<std::uint8_t> flipped = *bytes;
    flipped[flipped.size() / 2] ^= 0x5a;  // inside the compressed data: a CRC mismatch
    cases.push_back({"flipped byte", flipped});
    std::vector<std::uint8_t> badHeader = *bytes;
    badHeader[16] = 0xff;  // width's top byte: the header's CRC no longer matches
    cases.push_back({"bad header", badHeader});
    cases.push_back({"empty", {}});
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(decodePng(c.data, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST(PngCodecTest, FilesRoundTripAndUnwritablePathsFail) {
    const auto dir = std::filesystem::path(testing::TempDir()) / "png_codec_test";
    std::filesystem::create_directories(dir);
    const ImageRef image = Image::solid(5, 3, Rgba8::fromStraight(10, 20, 30, 200));
    std::string error;
    ASSERT_TRUE(writePng(*image, dir / "solid.png", &error)) << error;
    const ImageRef back = readImage(dir / "solid.png", &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->packedPixels(), image->packedPixels());

    EXPECT_FALSE(writePng(*image, dir / "no-such-dir" / "solid.png", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(readPng(dir / "absent.png", &error));
}

// The descriptor of a file being written must not pass to a program started meanwhile by
// another thread. A FIFO stands for the file: its reader looks at the writer's descriptor
// while the write is under way.
TEST(PngCodecTest, TheFileBeingWrittenIsClosedOnExec) {
    char folder[] = "/tmp/vantorel-png-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::filesystem::path fifo = std::filesystem::path(folder) / "picture.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::optional<bool> closedOnExec;
    std::thread reader([&] {
        const int in = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);  // waits for the writer
        // The first byte comes once the writer writes; the rest does not fit in the pipe, so
        // the writer keeps its descriptor open until it is read.
        char buf[4096];
        if (::read(in, buf, 1) != 1) return;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            const int fd = std::stoi(entry.path().filename().string());
            if (fd == in || std::filesystem::read_symlink(entry.path(), ec) != fifo) continue;
            std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
            std::string word;
            while (info >> word)
                if (word == "flags:") {
                    std::string octal;
                    info >> octal;
                    closedOnExec = (std::stoul(octal, nullptr, 8) & O_CLOEXEC) != 0;
                }
        }
        while (::read(in, buf, sizeof buf) > 0) {
        }
        ::close(in);
    });
    // Noise: it compresses to far more than a pipe holds.
    std::vector<std::uint8_t> noise(256 * 256 * 4);
    std::uint32_t state = 1;
    for (std::size_t i = 0; i < noise.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        noise[i] = i % 4 == 3 ? 0xff : std::uint8_t(state >> 24);
    }
    const ImageRef image = Image::fromPixels(256, 256, 256 * 4, std::move(noise));
    EXPECT_TRUE(writePng(*image, fifo));
    reader.join();
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(closedOnExec.has_value()) << "the writer's descriptor was not found";
    EXPECT_TRUE(*closedOnExec);
}

}  // namespace
}  // namespace platform
