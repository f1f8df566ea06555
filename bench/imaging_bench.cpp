// The image work on the preview and desktop-picture paths: the preview cut's Lanczos scale,
// the desktop picture's blur, and decoding a large desktop picture.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/imaging/crop.h"
#include "platform/imaging/gaussian_blur.h"
#include "platform/imaging/image.h"
#include "platform/imaging/jpeg_codec.h"
#include "src/config/general_funcs.h"

namespace {

using platform::Image;
using platform::ImageRef;
using platform::Rgba8;
using platform::storePixel;

// A picture with detail everywhere (gradients and a pseudo-random texture), so that neither
// the codecs nor the filters meet a trivially flat input.
ImageRef texturedPicture(int w, int h) {
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
    std::uint32_t state = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            std::uint8_t* p = px.data() + (std::size_t(y) * w + x) * 4;
            const unsigned noise = state >> 28;
            storePixel(p, Rgba8{std::uint8_t((x * 255 / w + noise) & 0xff),
                                std::uint8_t((y * 255 / h + noise) & 0xff),
                                std::uint8_t(((x + y) * 127 / (w + h) + 64 + noise) & 0xff), 255});
        }
    return Image::fromPixels(w, h, std::size_t(w) * 4, std::move(px));
}

void setSourceRate(benchmark::State& state, int w, int h) {
    state.counters["source_MP/s"] =
        benchmark::Counter(double(state.iterations()) * w * h / 1e6, benchmark::Counter::kIsRate);
}

// A 1600 x 1000 part of a 2560 x 1600 screen, scaled by 0.288 with its aspect ratio (1.6) as
// the extra horizontal factor, as the preview cut does.
void BM_LanczosScaleCrop(benchmark::State& state) {
    const ImageRef screen = texturedPicture(2560, 1600);
    const ImageRef part = platform::crop(screen, platform::Rect{480, 300, 1600, 1000});
    for (auto _ : state) {
        ImageRef out = vantorel::GeneralFuncs::LanczosScale(part, 0.288);
        benchmark::DoNotOptimize(out);
    }
    setSourceRate(state, 1600, 1000);
}
BENCHMARK(BM_LanczosScaleCrop)->Unit(benchmark::kMillisecond);

void BM_GaussianBlurRadius20(benchmark::State& state) {
    const ImageRef picture = texturedPicture(1536, 864);
    for (auto _ : state) {
        ImageRef out = vantorel::GeneralFuncs::GaussianBlur(picture, 20);
        benchmark::DoNotOptimize(out);
    }
    setSourceRate(state, 1536, 864);
}
BENCHMARK(BM_GaussianBlurRadius20)->Unit(benchmark::kMillisecond);

// Decoding is libjpeg-turbo's own work; the wrapper only hands it the rows of the result.
void BM_JpegDecode5K(benchmark::State& state) {
    const auto bytes = platform::encodeJpeg(*texturedPicture(5120, 2880), 85);
    if (!bytes) {
        state.SkipWithError("could not encode the test picture");
        return;
    }
    for (auto _ : state) {
        ImageRef out = platform::decodeJpeg(*bytes);
        benchmark::DoNotOptimize(out);
    }
    setSourceRate(state, 5120, 2880);
    state.counters["jpeg_bytes"] = double(bytes->size());
}
BENCHMARK(BM_JpegDecode5K)->Unit(benchmark::kMillisecond);

// The desktop picture's read and downscale (0.3, with the extra horizontal factor width /
// height) of a 5K JPEG: decoded whole, or at the smallest DCT scale still large enough.
void desktopPicture5K(benchmark::State& state, bool reduced) {
    const auto bytes = platform::encodeJpeg(*texturedPicture(5120, 2880), 85);
    if (!bytes) {
        state.SkipWithError("could not encode the test picture");
        return;
    }
    const auto downscaled = [](platform::Size full) {
        return platform::Size{full.width * 0.3 * full.width / full.height, full.height * 0.3};
    };
    for (auto _ : state) {
        platform::Size full;
        ImageRef read =
            reduced ? platform::decodeJpeg(*bytes, downscaled, &full) : platform::decodeJpeg(*bytes);
        const double factor = reduced ? 0.3 * full.height / read->height() : 0.3;
        ImageRef out = vantorel::GeneralFuncs::LanczosScale(std::move(read), factor);
        benchmark::DoNotOptimize(out);
    }
    setSourceRate(state, 5120, 2880);
}
BENCHMARK_CAPTURE(desktopPicture5K, whole, false)
    ->Name("BM_DesktopPicture5K/whole")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(desktopPicture5K, reduced, true)
    ->Name("BM_DesktopPicture5K/reduced")
    ->Unit(benchmark::kMillisecond);

}  // namespace
