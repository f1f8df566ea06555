#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/imaging/image.h"
#include "platform/imaging/pixel_pool.h"
#include "platform/scenegraph/painter.h"

namespace platform {

class SceneView;

// Renders one scene view again and again into a frame it keeps, doing per frame only what
// changed since the frame before:
// - the frame's pixels are reused while nobody else holds the last frame;
// - the scene's background, fixed to the view, is drawn only where nothing opaque covers
//   it, and kept for the box around that (beside a slid screen plane), not for the frame;
// - a plane or text met face on that is more than a plain picture (rounded corners, tints,
//   glow, fading, a text's glyphs) is drawn once into a sprite, kept while its size and
//   looks stay the same, and composited where it lands;
// - only the pixels of painters that appeared, went, moved or changed are drawn again.
// Main thread only, like the scene it draws.
class SceneRenderer {
public:
    SceneRenderer() = default;
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // What `view` shows at `scale` (see renderSceneView), or only the part `part` of it
    // (clamped to the whole picture; see renderSceneViewPart). The image shares the
    // renderer's pixels; holding it on makes the next frame start in fresh pixels, drawn
    // whole. Null for an empty or oversized view or part.
    ImageRef render(const SceneView& view, double scale);
    ImageRef render(const SceneView& view, double scale, PixelBox part);

    // Drawing into pixels the caller keeps (a window's canvas) rather than into a frame of
    // the renderer's own, so that the frame's pixels are not kept twice. prepare() works out
    // the next frame of `view` (as render() would, `part` of it) for the pixels named
    // `target` (not 0), and changed() then tells where it differs from what the last frame
    // drawn into `target` left there (all of it for another target); false when the frame
    // cannot be drawn so (an empty view, or a frame that is not opaque, which is composited
    // over what lies there: render() it). drawPrepared() then draws it into `frame` (its
    // pixel (0, 0) the part's top-left pixel, rows `stride` bytes apart), everything inside
    // `clip` (frame pixels) anew; outside the clip the target must hold the last frame drawn
    // into it.
    bool prepare(const SceneView& view, double scale, PixelBox part, std::uint64_t target);
    void drawPrepared(std::uint8_t* frame, std::size_t stride, const std::vector<PixelBox>& clip);

    // The next frame is drawn whole.
    void invalidate() { whole_ = true; }
    // Lets go of everything kept from the frames drawn (the frame's pixels, the background
    // kept beside the screen plane, the sprites, the pictures the last frame showed), for a
    // view that is no longer shown; the next frame is drawn whole.
    void release();

    // The pixels in which the last frame rendered may differ from the frame rendered before
    // it (the whole frame when it was drawn whole or is another picture), in frame pixels;
    // for callers that keep what they drew from the frames before.
    const std::vector<PixelBox>& changed() const { return changed_; }
    // Frames rendered so far.
    std::uint64_t frameNumber() const { return frameNumber_; }

    // The number of pixels the last frame drew (copied, scaled or composited), counted once
    // per layer drawn; for tests and benchmarks of the partial redraw.
    std::int64_t pixelsDrawn() const { return pixelsDrawn_; }

private:
    struct Sprite {
        Painter painter;  // what it was made for
        ImageRef pixels;
        std::uint64_t used = 0;  // the frame that last drew it
    };

    // A frame's size, painters and background; false when the view cannot be drawn.
    bool begin(const SceneView& view, double scale, PixelBox part);
    // The picture that covers the frame one to one, when one does; showPicture() then makes
    // that picture the frame.
    ImageRef coveringPicture() const;
    void showPicture();
    // Where the frame differs from the last one (changed_); the frame's painters become the
    // ones drawn (previous_).
    void findChanges();
    // Draws the boxes of the frame anew with its painters.
    void drawFrame(std::uint8_t* frame, std::size_t stride, const std::vector<PixelBox>& boxes);
    bool prepareTarget(int width, int height);
    bool prepareBackground(const SceneView& view, const FrameGeometry& f);
    // The view's colour and the background in box `b` of the frame.
    void drawBehind(std::uint8_t* frame, std::size_t stride, const PixelBox& b) const;
    // Keeps the background's pixels for the frame's box `around`, where they show.
    void keepBehind(const PixelBox& around);
    const Image* spriteFor(const Painter& p);

    PixelPool targets_{1};
    PixelStorage target_;
    std::uint8_t* frame_ = nullptr;  // target_'s bytes, ours alone
    int width_ = 0, height_ = 0;
    PixelBox part_;
    bool whole_ = true;
    // Whose pixels hold the last frame drawn: a caller's target, the renderer's own frame, or
    // none (0); of a prepared frame, what is still to be drawn there, and the picture that
    // is the frame.
    static constexpr std::uint64_t kOwnFrame = ~std::uint64_t(0);
    std::uint64_t drawnInto_ = 0;
    std::vector<PixelBox> undrawn_;
    ImageRef covering_;
    std::vector<Painter> painters_, previous_;
    // Behind everything: the view's colour and the scene's background over the frame.
    std::optional<Painter> behind_;
    bool behindOpaque_ = false;
    // The view's colour and the background in behindBox_ of the frame.
    ImageRef behindPicture_;
    PixelBox behindBox_;
    Source behindSource_;
    std::uint32_t behindColor_ = 0;
    PixelBox behindPart_;
    bool behindSet_ = false;
    std::unordered_map<const Node*, Sprite> sprites_;
    std::uint64_t frameNumber_ = 0;
    std::int64_t pixelsDrawn_ = 0;
    std::vector<PixelBox> changed_;
};

}  // namespace platform
