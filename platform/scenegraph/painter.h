#pragma once

#include <cstdint>
#include <vector>

#include "platform/imaging/pixel_box.h"
#include "platform/scenegraph/matrix4.h"
#include "platform/scenegraph/shading.h"

namespace platform {

class Node;

// Where the frame is seen from. The frame may be a part of the view's whole picture: its
// pixel (0, 0) is the whole picture's (originX, originY).
struct FrameGeometry {
    int width = 0, height = 0;
    int fullWidth = 0, fullHeight = 0;
    int originX = 0, originY = 0;
    Matrix4 viewProjection{};
    Matrix4 view{};
    double near = 0.01;
};

// One plane or text of the scene, placed in the frame and made ready for drawing.
struct Painter {
    enum class Mode {
        Blit,        // a picture met one to one, copied or composited at (dx, dy)
        Scaled,      // a plain picture met face on, scaled into `box`
        Sprite,      // met face on, drawn once into a cached sprite placed at (dx, dy)
        Axis,        // met face on, drawn pixel by pixel (too large for a sprite)
        Projective,  // turned, drawn pixel by pixel through `inv`
    } mode = Mode::Projective;
    const Node* node = nullptr;  // whose geometry it is: the sprite cache's key
    Shading shading;
    double depth = 0;  // distance from the camera, for the painter's order
    int order = 0;     // position in the tree, for equal depths
    // The frame pixels it may change, clipped to the frame.
    PixelBox box;
    // Blit and Sprite: the picture's top-left pixel lands on (dx, dy).
    int dx = 0, dy = 0;
    // Face on: texture u = (x + 0.5 - left) / width, v = (y + 0.5 - top) / height.
    double left = 0, top = 0, width = 1, height = 1;
    // Projective: pixel to texture, a 3 x 3 homography row by row.
    double inv[9] = {};
    // Shape in the node's units, for rounded corners and edge coverage.
    double localW = 1, localH = 1, radius = 0, pixelUnit = 1;
    bool edgeCoverage = true;
    // Every pixel of `box` it draws is opaque and replaces what lies behind.
    bool opaque = false;

    // Draws the part of it inside `clip` into the frame (rows `stride` bytes apart),
    // composited over what is there. A sprite painter draws `sprite`.
    void draw(std::uint8_t* frame, std::size_t stride, const PixelBox& clip, const Image* sprite) const;
    // Scaled: the same pixels for the frame's box `part` into `out`, whose pixel (0, 0) is the
    // frame's (part.x0, part.y0), rows `stride` bytes apart.
    void drawScaledPart(std::uint8_t* out, std::size_t stride, const PixelBox& part) const;

    // Sprites: the pixels of the painter as if placed with its top-left corner on a pixel
    // corner, ceil(width) x ceil(height); null when memory runs out.
    ImageRef makeSprite() const;
    // Everything the sprite's pixels depend on is the same.
    bool sameSprite(const Painter& o) const;
    // Draws the same pixels into the same place.
    bool samePixels(const Painter& o) const;

    // The coverage of the shape at texture point (u, v): the rounded rectangle's signed
    // distance, anti-aliased over one pixel; 1 inside without edge coverage.
    double coverage(double u, double v) const;
    // Draws row y within columns [from, to), pixel by pixel (Axis and Projective).
    void drawRow(int y, std::uint8_t* row, int from, int to) const;
};

// Every visible plane and text of the tree under `node`, in tree order.
void collectPainters(const Node& node, const Matrix4& parentWorld, double parentOpacity,
                     const FrameGeometry& f, std::vector<Painter>& out);

}  // namespace platform
