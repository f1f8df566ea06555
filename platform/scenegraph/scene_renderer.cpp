#include "platform/scenegraph/scene_renderer.h"

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/scenegraph/node.h"
#include "platform/scenegraph/scene_view.h"

namespace platform {

namespace {

// A pixman region, freed with its scope.
struct Region {
    pixman_region32_t r;
    Region() { pixman_region32_init(&r); }
    explicit Region(const PixelBox& b) {
        pixman_region32_init_rect(&r, b.x0, b.y0, unsigned(b.x1 - b.x0), unsigned(b.y1 - b.y0));
    }
    ~Region() { pixman_region32_fini(&r); }
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;
    Region(Region&& o) noexcept {
        pixman_region32_init(&r);
        pixman_region32_copy(&r, &o.r);
    }

    void add(const PixelBox& b) {
        if (b.empty()) return;
        pixman_region32_union_rect(&r, &r, b.x0, b.y0, unsigned(b.x1 - b.x0), unsigned(b.y1 - b.y0));
    }
    bool empty() const { return !pixman_region32_not_empty(const_cast<pixman_region32_t*>(&r)); }
    // Calls f(box) for each rectangle of the region.
    template <typename F>
    std::int64_t forEach(F&& f) const {
        int n = 0;
        const pixman_box32_t* boxes = pixman_region32_rectangles(const_cast<pixman_region32_t*>(&r), &n);
        std::int64_t area = 0;
        for (int i = 0; i < n; ++i) {
            const PixelBox b{boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2};
            area += std::int64_t(b.x1 - b.x0) * (b.y1 - b.y0);
            f(b);
        }
        return area;
    }
};

Rgba8 viewColor(const Color& c) {
    auto byte = [](double v) { return std::uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return Rgba8::fromStraight(byte(c.red), byte(c.green), byte(c.blue), byte(c.alpha));
}

std::uint32_t packed(Rgba8 c) {
    std::uint32_t v;
    std::memcpy(&v, &c, 4);
    return v;
}

void fill(std::uint8_t* frame, std::size_t stride, const PixelBox& b, std::uint32_t color) {
    for (int y = b.y0; y < b.y1; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(frame + std::size_t(y) * stride);
        std::fill(row + b.x0, row + b.x1, color);
    }
}

// Calls f(box) for boxes around the pixels in which two pictures of one size differ, a
// band of rows at a time.
template <typename F>
void forEachDifference(const Image& a, const Image& b, F&& f) {
    constexpr int kBand = 32;
    const std::size_t rowBytes = std::size_t(a.width()) * 4;
    const auto pixel = [](const std::uint8_t* row, int x) {
        std::uint32_t v;
        std::memcpy(&v, row + std::size_t(x) * 4, 4);
        return v;
    };
    PixelBox band;
    for (int y = 0; y < a.height(); ++y) {
        const std::uint8_t* ra = a.row(y);
        const std::uint8_t* rb = b.row(y);
        if (std::memcmp(ra, rb, rowBytes) != 0) {
            int first = 0, last = a.width() - 1;
            while (pixel(ra, first) == pixel(rb, first)) ++first;
            while (pixel(ra, last) == pixel(rb, last)) --last;
            band = band.unite(PixelBox{first, y, last + 1, y + 1});
        }
        if ((y + 1) % kBand == 0 || y + 1 == a.height()) {
            if (!band.empty()) f(band);
            band = {};
        }
    }
}

// A picture met one to one that shows another picture of the same size in the same place,
// all else the same, changes only where the two pictures differ; absent for any other change.
bool addChangedPicturePart(const Painter& now, const Painter& before, Region& damage) {
    if (now.mode != Painter::Mode::Blit || before.mode != Painter::Mode::Blit || now.box != before.box ||
        now.dx != before.dx || now.dy != before.dy || now.opaque != before.opaque)
        return false;
    const ImageRef& a = now.shading.diffuse.image;
    const ImageRef& b = before.shading.diffuse.image;
    if (!a || !b || a->width() != b->width() || a->height() != b->height()) return false;
    Shading same = before.shading;
    same.diffuse.image = a;
    if (!(same == now.shading)) return false;
    const auto add = [&](const PixelBox& d) { damage.add(d.offset(now.dx, now.dy).intersect(now.box)); };
    // A picture that its producer made from the one before says where it changed.
    if (const FrameChange* change = a->change();
        change && b->change() && change->previous == b->change()->frame) {
        for (const PixelBox& area : change->areas) add(area);
        return true;
    }
    forEachDifference(*a, *b, add);
    return true;
}

}  // namespace

bool SceneRenderer::prepareTarget(int width, int height) {
    // Reused unless the size changed or someone still holds the last frame.
    target_ = {};
    const PixelPool::Buffer buffer = targets_.take(std::size_t(width) * std::size_t(height) * 4);
    target_ = buffer.storage;
    frame_ = buffer.bytes;
    const bool fresh = !buffer.reused || width != width_ || height != height_;
    width_ = width, height_ = height;
    return fresh;
}

bool SceneRenderer::prepareBackground(const SceneView& view, const FrameGeometry& f) {
    Source source;
    const bool has = view.scene && view.scene->background && view.scene->background->hasContents();
    if (has) source.set(*view.scene->background);
    const std::uint32_t color = packed(viewColor(view.backgroundColor));
    const PixelBox part{f.originX, f.originY, f.originX + f.width, f.originY + f.height};
    if (behindSet_ && source == behindSource_ && color == behindColor_ && part == behindPart_) return false;
    behindSet_ = true;
    behindSource_ = source;
    behindColor_ = color;
    behindPart_ = part;
    behind_ = {};
    behindOpaque_ = (color >> 24) == 0xFF;
    if (source.clear()) return true;
    // The background over the whole view, drawn where it shows (never kept whole: at the
    // screen's size it would be one more screen of pixels).
    Painter& bg = behind_.emplace();
    bg.shading.diffuse = source;
    bg.shading.plain = true;
    bg.edgeCoverage = false;
    bg.box = PixelBox{0, 0, f.width, f.height};
    bg.left = -f.originX, bg.top = -f.originY;
    bg.width = f.fullWidth, bg.height = f.fullHeight;
    const bool scaled = source.kind == Source::Kind::Picture && !source.clearOutside &&
                        source.scalesAndShifts() && source.transform[0] > 0 && source.transform[5] > 0;
    bg.mode = scaled ? Painter::Mode::Scaled : Painter::Mode::Axis;
    // A scaled picture repeats its edges, so an opaque one covers every pixel.
    if (scaled && source.image && source.image->isOpaque()) behindOpaque_ = true;
    return true;
}

void SceneRenderer::drawBehind(std::uint8_t* frame, std::size_t stride, const PixelBox& b) const {
    fill(frame, stride, b, behindColor_);
    if (behind_) behind_->draw(frame, stride, b, nullptr);
}

const Image* SceneRenderer::spriteFor(const Painter& p) {
    Sprite& s = sprites_[p.node];
    if (!s.pixels || !s.painter.sameSprite(p)) {
        s.painter = p;
        s.pixels = p.makeSprite();
    }
    s.used = frameNumber_;
    return s.pixels.get();
}

ImageRef SceneRenderer::render(const SceneView& view, double scale) {
    return render(view, scale, PixelBox{0, 0, kMaxImageDimension, kMaxImageDimension});
}

ImageRef SceneRenderer::render(const SceneView& view, double scale, PixelBox part) {
    changed_.clear();
    if (!(scale > 0)) return nullptr;
    const double fw = std::round(view.frame.width() * scale), fh = std::round(view.frame.height() * scale);
    if (!(fw >= 1 && fh >= 1) || fw > kMaxImageDimension || fh > kMaxImageDimension) return nullptr;
    part = part.intersect(PixelBox{0, 0, int(fw), int(fh)});
    if (part.empty() || double(part.x1 - part.x0) * (part.y1 - part.y0) > double(kMaxImagePixels))
        return nullptr;
    const int width = part.x1 - part.x0, height = part.y1 - part.y0;
    if (!(part == part_)) whole_ = true;
    part_ = part;
    ++frameNumber_;
    pixelsDrawn_ = 0;

    // Everything in the scene, back to front.
    FrameGeometry f;
    f.width = width, f.height = height;
    f.fullWidth = int(fw), f.fullHeight = int(fh);
    f.originX = part.x0, f.originY = part.y0;
    painters_.clear();
    if (view.scene && view.scene->rootNode)
        if (const auto vp = view.viewProjection()) {
            f.viewProjection = *vp;
            f.view = *inverse(view.pointOfView->worldTransform());
            f.near = view.pointOfView->camera->zNear;
            collectPainters(*view.scene->rootNode, identityMatrix(), 1, f, painters_);
        }
    std::stable_sort(painters_.begin(), painters_.end(), [](const Painter& a, const Painter& b) {
        return a.depth > b.depth || (a.depth == b.depth && a.order < b.order);
    });
    if (prepareBackground(view, f)) whole_ = true;
    const PixelBox all{0, 0, width, height};

    // A frame that one opaque picture in front of everything covers one to one is that
    // picture (the camera at rest over the captured screen): nothing is drawn. The frame's
    // own pixels then no longer hold the last frame.
    if (!painters_.empty()) {
        const Painter& front = painters_.back();
        const Image* picture = front.shading.diffuse.image.get();
        if (front.mode == Painter::Mode::Blit && front.opaque && front.box == all && front.dx == 0 &&
            front.dy == 0 && picture->width() == width && picture->height() == height) {
            ImageRef shown = picture->withExtent(Rect{0, 0, double(width), double(height)});
            whole_ = true;
            previous_.clear();
            for (const Painter& p : painters_)
                if (const auto it = sprites_.find(p.node); it != sprites_.end())
                    it->second.used = frameNumber_;
            std::erase_if(sprites_, [&](const auto& e) { return e.second.used != frameNumber_; });
            painters_.clear();
            changed_.push_back(all);
            return shown;
        }
    }

    if (prepareTarget(width, height)) whole_ = true;
    if (!target_.bytes) return nullptr;
    std::uint8_t* frame = frame_;
    const std::size_t stride = std::size_t(width) * 4;

    // What changed since the last frame.
    Region damage;
    if (whole_ || painters_.size() != previous_.size()) {
        damage.add(all);
    } else {
        for (std::size_t i = 0; i < painters_.size(); ++i)
            if (!painters_[i].samePixels(previous_[i]) &&
                !addChangedPicturePart(painters_[i], previous_[i], damage)) {
                damage.add(previous_[i].box);
                damage.add(painters_[i].box);
            }
    }
    whole_ = false;
    damage.forEach([&](const PixelBox& b) { changed_.push_back(b); });

    // Sprites of painters still shown stay cached, drawn or not.
    for (const Painter& p : painters_)
        if (p.mode == Painter::Mode::Sprite)
            if (const auto it = sprites_.find(p.node);
                it != sprites_.end() && it->second.painter.sameSprite(p))
                it->second.used = frameNumber_;

    if (!damage.empty()) {
        // Front to back, each painter draws only where nothing opaque in front of it does.
        std::vector<Region> regions(painters_.size());
        Region covered;
        for (std::size_t i = painters_.size(); i-- > 0;) {
            const Painter& p = painters_[i];
            Region mine(p.box);
            pixman_region32_intersect(&mine.r, &mine.r, &damage.r);
            pixman_region32_subtract(&regions[i].r, &mine.r, &covered.r);
            if (p.opaque) covered.add(p.box);
        }
        Region behind;
        pixman_region32_subtract(&behind.r, &damage.r, &covered.r);
        pixelsDrawn_ += behind.forEach([&](const PixelBox& b) { drawBehind(frame, stride, b); });
        for (std::size_t i = 0; i < painters_.size(); ++i) {
            if (regions[i].empty()) continue;
            const Painter& p = painters_[i];
            const Image* sprite = p.mode == Painter::Mode::Sprite ? spriteFor(p) : nullptr;
            pixelsDrawn_ += regions[i].forEach([&](const PixelBox& b) { p.draw(frame, stride, b, sprite); });
        }
    }

    // Sprites of painters that went are let go.
    std::erase_if(sprites_, [&](const auto& e) { return e.second.used != frameNumber_; });
    std::swap(previous_, painters_);
    painters_.clear();

    return Image::view(target_, 0, width, height, stride, Rect{0, 0, double(width), double(height)},
                       behindOpaque_);
}

}  // namespace platform
