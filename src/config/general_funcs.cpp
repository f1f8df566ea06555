#include "src/config/general_funcs.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "platform/imaging/bitmap_context.h"
#include "platform/imaging/gaussian_blur.h"
#include "platform/imaging/imaging_context.h"
#include "platform/imaging/lanczos_scale.h"

namespace vantorel {

platform::ImagingContext& GeneralFuncs::SharedCIContext() {
    // A function-local static is initialised exactly once; concurrent first callers wait
    // for it.
    static platform::ImagingContext context;
    return context;
}

platform::ImageRef GeneralFuncs::LanczosScale(platform::ImageRef image, double scale) {
    if (!image || image->extent().isEmpty()) return nullptr;
    if (!std::isfinite(scale) || !(scale > 0)) return nullptr;
    const double aspectRatio = image->extent().width() / image->extent().height();
    return platform::lanczosScale(image, scale, aspectRatio);
}

platform::ImageRef GeneralFuncs::GaussianBlur(platform::ImageRef image, double radius) {
    if (!image || !std::isfinite(radius) || radius < 0) return nullptr;
    return platform::gaussianBlur(image, radius);
}

namespace {

// ceil(v) as a signed 64-bit integer, or nothing when it is not finite or does not fit.
std::optional<std::int64_t> ceilToInt64(double v) {
    const double c = std::ceil(v);
    // 2^63 is exactly representable; every double below it converts without overflow.
    if (!std::isfinite(c) || c >= 9223372036854775808.0 || c < -9223372036854775808.0) return std::nullopt;
    return static_cast<std::int64_t>(c);
}

}  // namespace

platform::ImageRef GeneralFuncs::HalfBlackImage(double width, double height) {
    const auto w = ceilToInt64(width);
    const auto h = ceilToInt64(height);
    if (!w || !h || *w <= 0 || *h <= 0) return nullptr;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    if (*w > (kMax - 15) / 4) return nullptr;  // w * 4 + 15 must not overflow
    const std::int64_t bytesPerRow = (*w * 4 + 15) / 16 * 16;

    // Refuses sizes it cannot hold before allocating anything.
    auto context = platform::BitmapContext::create(*w, *h, bytesPerRow);
    if (!context) return nullptr;
    context->saveGState();
    context->setFillColor(0, 0, 0, 0.5);
    context->fillRect(platform::Rect{0, 0, width, height});
    context->restoreGState();
    return context->makeImage();
}

}  // namespace vantorel
