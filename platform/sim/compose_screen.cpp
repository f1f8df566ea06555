// The pixels the simulated screens show.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/imaging/blend.h"
#include "platform/imaging/image_file.h"
#include "platform/imaging/lanczos_scale.h"
#include "platform/imaging/pixman_image.h"
#include "platform/sim/sim_desktop.h"

namespace platform::sim {

namespace {

// A canvas of premultiplied pixels that becomes an Image at the end. It starts filled with one
// colour, so that its pixels are written once and never zeroed first.
struct Canvas {
    int width = 0;
    int height = 0;
    std::size_t size = 0;
    PixelBytes bytes;
    std::uint8_t* pixels = nullptr;

    Canvas(int w, int h, Rgba8 initial)
        : width(w), height(h), size(std::size_t(w) * std::size_t(h) * 4), bytes(Image::allocate(size)) {
        pixels = bytes.get();
        if (pixels) fill(0, 0, width, height, initial);
    }
    explicit operator bool() const { return pixels != nullptr; }

    void fill(int x0, int y0, int x1, int y1, Rgba8 c) {
        x0 = std::clamp(x0, 0, width);
        x1 = std::clamp(x1, 0, width);
        y0 = std::clamp(y0, 0, height);
        y1 = std::clamp(y1, 0, height);
        if (x0 >= x1 || y0 >= y1) return;
        // One row pixel by pixel, the others copied from it.
        const std::size_t bytes = std::size_t(x1 - x0) * 4;
        std::uint8_t* first = pixels + (std::size_t(y0) * std::size_t(width) + std::size_t(x0)) * 4;
        for (std::size_t i = 0; i < bytes; i += 4) storePixel(first + i, c);
        for (int y = y0 + 1; y < y1; ++y)
            std::memcpy(pixels + (std::size_t(y) * std::size_t(width) + std::size_t(x0)) * 4, first, bytes);
    }

    // Copies an image with its top-left pixel at (dx, dy), clipped to the canvas; `over`
    // composites it source-over instead, so that its transparent parts let the canvas show.
    void draw(const Image& image, int dx, int dy, bool over = false) {
        const int x0 = std::max(0, dx);
        const int x1 = std::min(width, dx + image.width());
        if (x1 <= x0) return;
        for (int y = std::max(0, dy); y < std::min(height, dy + image.height()); ++y) {
            const std::uint8_t* src = image.row(y - dy) + std::size_t(x0 - dx) * 4;
            std::uint8_t* dst = pixels + (std::size_t(y) * std::size_t(width) + std::size_t(x0)) * 4;
            if (over && !image.isOpaque())
                blendPixelsOver(dst, src, std::size_t(x1 - x0));
            else
                std::memcpy(dst, src, std::size_t(x1 - x0) * 4);
        }
    }

    // Draws an image scaled by `factor` (bilinear) with its top-left corner at (dx, dy),
    // straight into the canvas, clipped to it.
    void drawScaled(const Image& image, int dx, int dy, double factor) {
        const int w = int(std::lround(image.width() * factor)), h = int(std::lround(image.height() * factor));
        const int x0 = std::max(0, dx), y0 = std::max(0, dy);
        const int x1 = std::min(width, dx + w), y1 = std::min(height, dy + h);
        if (x1 <= x0 || y1 <= y0) return;
        PixmanImage src(image);
        const PixmanImage dst(pixels, width, height, std::size_t(width) * 4, false);
        const double m[6] = {1 / factor, 0, -dx / factor, 0, 1 / factor, -dy / factor};
        if (!src || !dst || !src.setAffine(m)) return;
        src.setBilinearPadded();
        pixman_image_composite32(PIXMAN_OP_SRC, src.get(), nullptr, dst.get(), x0, y0, 0, 0, x0, y0, x1 - x0,
                                 y1 - y0);
    }

    bool opaque() const {
        for (std::size_t i = kAlphaByte; i < size; i += 4)
            if (pixels[i] != 255) return false;
        return true;
    }

    // `opaque`: every pixel is known to be opaque.
    ImageRef finish(bool opaque = false) {
        const std::size_t bytesPerRow = std::size_t(width) * 4;
        const ImageRef image = Image::fromPixels(width, height, bytesPerRow, std::move(bytes), size);
        return image && opaque ? image->markedOpaque() : image;
    }
};

int toPixel(double points, double scale) { return static_cast<int>(std::lround(points * scale)); }

// The picture scaled to cover width x height, centred; null when it cannot be scaled.
ImageRef fillScaled(const ImageRef& picture, int width, int height) {
    if (!picture || picture->width() <= 0 || picture->height() <= 0) return nullptr;
    const double factor = std::max(double(width) / picture->width(), double(height) / picture->height());
    ImageRef scaled = lanczosScale(picture, factor);
    if (!scaled) return nullptr;
    Canvas canvas(width, height, Rgba8{});
    if (!canvas) return nullptr;
    const int dx = -std::max(0, (scaled->width() - width) / 2);
    const int dy = -std::max(0, (scaled->height() - height) / 2);
    canvas.draw(*scaled, dx, dy);
    return canvas.finish(canvas.opaque());
}

}  // namespace

ImageRef SimDesktop::composeScreen(std::uint32_t displayId,
                                   const std::vector<std::int32_t>& excludedPids) const {
    const auto s = screen(displayId);
    if (!s) return nullptr;
    const double scale = s->backingScaleFactor();
    const Rect frame = s->frame();
    const int width = toPixel(frame.width(), scale);
    const int height = toPixel(frame.height(), scale);
    if (width <= 0 || height <= 0 || width > kMaxImageDimension || height > kMaxImageDimension ||
        std::int64_t(width) * height > kMaxImagePixels)
        return nullptr;

    const DesktopPicture picture = desktopPicture(displayId);
    ImageRef desktop;
    if (picture.kind == DesktopPicture::Kind::File) {
        const std::string key = picture.path + "@" + std::to_string(width) + "x" + std::to_string(height);
        auto it = decodedPictures_.find(key);
        if (it == decodedPictures_.end()) {
            // Decoded (a JPEG at the smallest size that still covers the screen) and scaled
            // once per size; a file that cannot be read is remembered too.
            const auto covering = [&](Size full) {
                const double f = std::max(width / full.width, height / full.height);
                return Size{full.width * f, full.height * f};
            };
            it = decodedPictures_
                     .emplace(key, fillScaled(readImage(picture.path, covering, nullptr), width, height))
                     .first;
        }
        desktop = it->second;
    }
    // Without a picture a neutral grey shows; an unreadable one shows grey too.
    Canvas canvas(width, height, picture.kind == DesktopPicture::Kind::Solid ? kSolidSilver : kNeutralGrey);
    if (!canvas) return nullptr;
    // Windows are opaque fills or program windows composited over, so an opaque desktop
    // picture makes an opaque screen.
    bool opaque = true;
    if (desktop) {
        canvas.draw(*desktop, 0, 0);
        opaque = desktop->isOpaque();
    }

    // The screen's top-left corner in window-list space.
    const double left = frame.minX();
    const double top = flipHeight() - frame.maxY();
    std::vector<const SimWindow*> shown;
    for (const auto& w : windows_)
        if (w.showsOn(currentSpace_) && !w.offscreen &&
            std::find(excludedPids.begin(), excludedPids.end(), w.pid) == excludedPids.end())
            shown.push_back(&w);
    std::stable_sort(shown.begin(), shown.end(),
                     [](const SimWindow* a, const SimWindow* b) { return a->layer > b->layer; });
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        const Rect& b = (*it)->bounds;
        const int x0 = toPixel(b.minX() - left, scale);
        const int y0 = toPixel(b.minY() - top, scale);
        const int x1 = toPixel(b.maxX() - left, scale);
        const int y1 = toPixel(b.maxY() - top, scale);
        if (x1 <= 0 || y1 <= 0 || x0 >= width || y0 >= height) continue;  // on another screen
        const auto painter = painters_.find((*it)->id);
        if (painter != painters_.end()) {
            if (const ImageRef picture = painter->second(x1 - x0, y1 - y0, scale))
                canvas.draw(*picture, x0, y0, true);
            continue;
        }
        const Rgba8 c{(*it)->color.r, (*it)->color.g, (*it)->color.b, 255};
        canvas.fill(x0, y0, x1, y1, c);
    }
    return canvas.finish(opaque);
}

ImageRef SimDesktop::composeDesktop() const {
    if (screens_.empty()) return nullptr;
    const double flip = flipHeight();
    double scale = 0;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool first = true;
    for (const auto& s : screens_) {
        const Rect f = s->frame();
        const double top = flip - f.maxY();
        scale = std::max(scale, s->backingScaleFactor());
        if (first) {
            minX = f.minX();
            minY = top;
            maxX = f.maxX();
            maxY = top + f.height();
            first = false;
        } else {
            minX = std::min(minX, f.minX());
            minY = std::min(minY, top);
            maxX = std::max(maxX, f.maxX());
            maxY = std::max(maxY, top + f.height());
        }
    }
    const int width = toPixel(maxX - minX, scale);
    const int height = toPixel(maxY - minY, scale);
    if (width <= 0 || height <= 0 || width > kMaxImageDimension || height > kMaxImageDimension ||
        std::int64_t(width) * height > kMaxImagePixels)
        return nullptr;
    Canvas canvas(width, height, Rgba8{0, 0, 0, 255});
    if (!canvas) return nullptr;
    bool opaque = true;
    for (const auto& s : screens_) {
        const ImageRef image = composeScreen(s->displayId());
        if (!image) continue;
        opaque = opaque && image->isOpaque();
        const Rect f = s->frame();
        const int x = toPixel(f.minX() - minX, scale), y = toPixel(flip - f.maxY() - minY, scale);
        // A screen of a lower backing scale is scaled up on the way in.
        if (s->backingScaleFactor() != scale)
            canvas.drawScaled(*image, x, y, scale / s->backingScaleFactor());
        else
            canvas.draw(*image, x, y);
    }
    return canvas.finish(opaque);
}

}  // namespace platform::sim
