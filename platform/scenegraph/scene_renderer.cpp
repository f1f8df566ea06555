#include "platform/scenegraph/scene_renderer.h"

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/imaging/pixel_region.h"
#include "platform/scenegraph/node.h"
#include "platform/scenegraph/scene_view.h"

namespace platform {

namespace {

using Region = PixelRegion;

// The background is kept for at most this share of a frame.
constexpr std::int64_t kMostBehindShare = 4;

Rgba8 viewColor(const Color& c) {
    auto byte = [](double v) { return std::uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return Rgba8::fromStraight(byte(c.red), byte(c.green), byte(c.blue), byte(c.alpha));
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
    const std::uint32_t color = pixelWord(viewColor(view.backgroundColor));
    const PixelBox part{f.originX, f.originY, f.originX + f.width, f.originY + f.height};
    if (behindSet_ && source == behindSource_ && color == behindColor_ && part == behindPart_) return false;
    behindSet_ = true;
    behindSource_ = source;
    behindColor_ = color;
    behindPart_ = part;
    behind_ = {};
    behindPicture_ = nullptr;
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
    // A scaled picture repeats its edges, so an opaque one covers every pixel: it replaces the
    // view's colour (the same pixels as drawn over it).
    bg.opaque = scaled && source.image && source.image->isOpaque();
    if (bg.opaque) behindOpaque_ = true;
    return true;
}

void SceneRenderer::drawBehind(std::uint8_t* frame, std::size_t stride, const PixelBox& b) const {
    if (behindPicture_ && b.intersect(behindBox_) == b) {
        const std::size_t from = std::size_t(b.x0 - behindBox_.x0) * 4;
        for (int y = b.y0; y < b.y1; ++y)
            std::memcpy(frame + std::size_t(y) * stride + std::size_t(b.x0) * 4,
                        behindPicture_->row(y - behindBox_.y0) + from, std::size_t(b.x1 - b.x0) * 4);
        return;
    }
    if (!behind_ || !behind_->opaque) fill(frame, stride, b, behindColor_);
    if (behind_) behind_->draw(frame, stride, b, nullptr);
}

void SceneRenderer::keepBehind(const PixelBox& around) {
    if (!behind_ || behind_->mode != Painter::Mode::Scaled || around.empty()) return;
    if (behindPicture_ && around.intersect(behindBox_) == around) return;
    behindPicture_ = nullptr;
    const int w = around.x1 - around.x0, h = around.y1 - around.y0;
    // More than a strip beside the screen (nothing opaque in front yet): drawn where needed.
    if (std::int64_t(w) * h > std::int64_t(part_.x1 - part_.x0) * (part_.y1 - part_.y0) / kMostBehindShare)
        return;
    const std::size_t stride = std::size_t(w) * 4, size = stride * std::size_t(h);
    PixelBytes bytes = Image::allocate(size);
    if (!bytes) return;
    if (!behind_->opaque) fill(bytes.get(), stride, PixelBox{0, 0, w, h}, behindColor_);
    behind_->drawScaledPart(bytes.get(), stride, around);
    behindPicture_ = Image::fromPixels(w, h, stride, std::move(bytes), size);
    behindBox_ = around;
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

void SceneRenderer::release() {
    targets_ = PixelPool{1};
    target_ = {};
    frame_ = nullptr;
    width_ = height_ = 0;
    whole_ = true;
    drawnInto_ = 0;
    undrawn_.clear();
    covering_ = nullptr;
    painters_.clear();
    previous_.clear();
    behind_.reset();
    behindPicture_ = nullptr;
    behindSource_ = {};
    behindSet_ = false;
    sprites_.clear();
    changed_.clear();
}

ImageRef SceneRenderer::render(const SceneView& view, double scale) {
    return render(view, scale, PixelBox{0, 0, kMaxImageDimension, kMaxImageDimension});
}

bool SceneRenderer::begin(const SceneView& view, double scale, PixelBox part) {
    changed_.clear();
    if (!(scale > 0)) return false;
    const double fw = std::round(view.frame.width() * scale), fh = std::round(view.frame.height() * scale);
    if (!(fw >= 1 && fh >= 1) || fw > kMaxImageDimension || fh > kMaxImageDimension) return false;
    part = part.intersect(PixelBox{0, 0, int(fw), int(fh)});
    if (part.empty() || double(part.x1 - part.x0) * (part.y1 - part.y0) > double(kMaxImagePixels))
        return false;
    if (!(part == part_)) whole_ = true;
    part_ = part;
    ++frameNumber_;
    pixelsDrawn_ = 0;

    // Everything in the scene, back to front.
    FrameGeometry f;
    f.width = part.x1 - part.x0, f.height = part.y1 - part.y0;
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
    return true;
}

ImageRef SceneRenderer::coveringPicture() const {
    if (painters_.empty()) return nullptr;
    const Painter& front = painters_.back();
    const ImageRef& picture = front.shading.diffuse.image;
    const int width = part_.x1 - part_.x0, height = part_.y1 - part_.y0;
    if (front.mode == Painter::Mode::Blit && front.opaque && front.box == PixelBox{0, 0, width, height} &&
        front.dx == 0 && front.dy == 0 && picture->width() == width && picture->height() == height)
        return picture;
    return nullptr;
}

void SceneRenderer::showPicture() {
    whole_ = true;
    previous_.clear();
    for (const Painter& p : painters_)
        if (const auto it = sprites_.find(p.node); it != sprites_.end()) it->second.used = frameNumber_;
    std::erase_if(sprites_, [&](const auto& e) { return e.second.used != frameNumber_; });
    painters_.clear();
    changed_.push_back(PixelBox{0, 0, part_.x1 - part_.x0, part_.y1 - part_.y0});
}

void SceneRenderer::findChanges() {
    const PixelBox all{0, 0, part_.x1 - part_.x0, part_.y1 - part_.y0};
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

    // Sprites of painters still shown stay cached, drawn or not; those of painters that went
    // are let go.
    for (const Painter& p : painters_)
        if (p.mode == Painter::Mode::Sprite)
            if (const auto it = sprites_.find(p.node);
                it != sprites_.end() && it->second.painter.sameSprite(p))
                it->second.used = frameNumber_;
    std::erase_if(sprites_, [&](const auto& e) {
        return e.second.used != frameNumber_ &&
               std::none_of(painters_.begin(), painters_.end(),
                            [&](const Painter& p) { return p.node == e.first; });
    });
    // The frame's painters are the ones its pixels are drawn with, and the next frame's
    // comparison.
    std::swap(previous_, painters_);
    painters_.clear();
}

void SceneRenderer::drawFrame(std::uint8_t* frame, std::size_t stride, const std::vector<PixelBox>& boxes) {
    Region damage;
    for (const PixelBox& b : boxes) damage.add(b);
    if (damage.empty()) return;
    // Front to back, each painter draws only where nothing opaque in front of it does.
    const std::vector<Painter>& painters = previous_;
    std::vector<Region> regions(painters.size());
    Region covered;
    for (std::size_t i = painters.size(); i-- > 0;) {
        const Painter& p = painters[i];
        Region mine(p.box);
        pixman_region32_intersect(&mine.r, &mine.r, &damage.r);
        pixman_region32_subtract(&regions[i].r, &mine.r, &covered.r);
        if (p.opaque) covered.add(p.box);
    }
    Region behind;
    pixman_region32_subtract(&behind.r, &damage.r, &covered.r);
    // What shows of the background is kept (the part beside a slid screen plane, not a
    // whole frame of it), so that a frame drawn again copies it.
    if (!behind.empty()) {
        const pixman_box32_t* e = pixman_region32_extents(&behind.r);
        keepBehind(PixelBox{e->x1, e->y1, e->x2, e->y2});
    }
    pixelsDrawn_ += behind.forEach([&](const PixelBox& b) { drawBehind(frame, stride, b); });
    for (std::size_t i = 0; i < painters.size(); ++i) {
        if (regions[i].empty()) continue;
        const Painter& p = painters[i];
        const Image* sprite = p.mode == Painter::Mode::Sprite ? spriteFor(p) : nullptr;
        pixelsDrawn_ += regions[i].forEach([&](const PixelBox& b) { p.draw(frame, stride, b, sprite); });
    }
}

ImageRef SceneRenderer::render(const SceneView& view, double scale, PixelBox part) {
    covering_ = nullptr;
    if (!begin(view, scale, part)) return nullptr;
    const int width = part_.x1 - part_.x0, height = part_.y1 - part_.y0;

    // A frame that one opaque picture in front of everything covers one to one is that
    // picture (the camera at rest over the captured screen): nothing is drawn. The frame's
    // own pixels then no longer hold the last frame.
    if (const ImageRef picture = coveringPicture()) {
        ImageRef shown = picture->withExtent(Rect{0, 0, double(width), double(height)});
        showPicture();
        return shown;
    }

    if (prepareTarget(width, height) || drawnInto_ != kOwnFrame) whole_ = true;
    drawnInto_ = kOwnFrame;
    if (!target_.bytes) return nullptr;
    const std::size_t stride = std::size_t(width) * 4;
    findChanges();
    drawFrame(frame_, stride, changed_);
    return Image::view(target_, 0, width, height, stride, Rect{0, 0, double(width), double(height)},
                       behindOpaque_);
}

bool SceneRenderer::prepare(const SceneView& view, double scale, PixelBox part, std::uint64_t target) {
    covering_ = nullptr;
    const bool drawn = drawnInto_ == target && undrawn_.empty();
    undrawn_.clear();
    if (!begin(view, scale, part)) {
        drawnInto_ = 0;
        return false;
    }
    const ImageRef picture = coveringPicture();
    // Drawn in place, a frame replaces what lies there: only an opaque one may be.
    if (!picture && !behindOpaque_) return false;
    if (!drawn) whole_ = true;
    if (picture) {
        covering_ = picture;
        showPicture();
    } else {
        findChanges();
    }
    drawnInto_ = target;
    undrawn_ = changed_;
    return true;
}

void SceneRenderer::drawPrepared(std::uint8_t* frame, std::size_t stride, const std::vector<PixelBox>& clip) {
    if (drawnInto_ == 0) return;
    const int width = part_.x1 - part_.x0, height = part_.y1 - part_.y0;
    Region region;
    for (const PixelBox& c : clip) region.add(c.intersect(PixelBox{0, 0, width, height}));
    // A change outside the clip stays undrawn: the next frame is drawn whole.
    Region left;
    for (const PixelBox& b : undrawn_) left.add(b);
    pixman_region32_subtract(&left.r, &left.r, &region.r);
    undrawn_.clear();
    if (!left.empty()) undrawn_.push_back(PixelBox{0, 0, width, height});
    std::vector<PixelBox> boxes;
    region.forEach([&](const PixelBox& b) { boxes.push_back(b); });
    if (!covering_) return drawFrame(frame, stride, boxes);
    for (const PixelBox& b : boxes)
        for (int y = b.y0; y < b.y1; ++y)
            std::memcpy(frame + std::size_t(y) * stride + std::size_t(b.x0) * 4,
                        covering_->row(y) + std::size_t(b.x0) * 4, std::size_t(b.x1 - b.x0) * 4);
}

}  // namespace platform
