/*
 * Turns a node tree into painters and draws each one into a premultiplied 8-bit, 4-channel frame.
 * collectPainters walks the tree depth first, composing each node's world transform and opacity,
 * and adds at most one painter per visible plane or text node. placeQuad projects the quad to
 * pixels and picks Axis (face on and axis aligned) or Projective (through an inverse homography).
 * chooseFaceOnMode may then turn Axis into Blit, Scaled or Sprite. draw dispatches on the mode; a
 * Sprite painter needs an image from makeSprite, and sameSprite and samePixels tell when a sprite
 * or the drawn pixels would come out the same.
 */
#include "platform/scenegraph/painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/imaging/pixman_image.h"
#include "platform/scenegraph/node.h"
#include "platform/scenegraph/plane.h"
#include "platform/scenegraph/text.h"

namespace platform {

namespace {

inline void blendOver(std::uint8_t* d, const float s[4]) {
    // Premultiplied source over: each destination channel keeps the share k = 1 - alpha/255 the
    // source leaves, and the result is rounded and clamped. For example, source alpha 255 gives k
    // = 0, so the pixel becomes the source.
    const float k = 1 - s[3] / 255;
    for (int c = 0; c < 4; ++c) d[c] = std::uint8_t(std::clamp(s[c] + d[c] * k + 0.5f, 0.0f, 255.0f));
}

// A premultiplied colour (0 ... 255) rounded into a pixel.
inline void store(std::uint8_t* d, const float s[4]) {
    // Colour channels are clamped to the rounded alpha, so the stored pixel stays premultiplied.
    const float a = std::clamp(s[3] + 0.5f, 0.0f, 255.0f);
    d[3] = std::uint8_t(a);
    for (int c = 0; c < 3; ++c) d[c] = std::uint8_t(std::clamp(s[c] + 0.5f, 0.0f, float(d[3])));
}

// source = m * destination for a picture met face on: destination pixel coordinates to
// the picture's pixel coordinates, through the plane's placement, the texture transform
// and the picture's place in texture space.
void pictureFromFrame(const Source& s, double left, double top, double width, double height, double m[6]) {
    // m is a 2 x 3 affine map. Frame x becomes plane u = (x - left)/width, then transform[0]·u +
    // transform[3], then picture pixel (t - u0)/uw·w. For example, w = 100, uw = 1, identity
    // transform, width 200 and left 10 give ax = 0.5 and m[2] = -5, so frame x 10 reads pixel 0
    // and 210 reads pixel 100. Only the scale and shift elements are read.
    const double w = s.image->width(), h = s.image->height();
    const double ax = w * s.transform[0] / (s.uw * width);
    const double ay = h * s.transform[5] / (s.vh * height);
    m[0] = ax, m[1] = 0, m[2] = w / s.uw * (s.transform[3] - s.u0) - ax * left;
    m[3] = 0, m[4] = ay, m[5] = h / s.vh * (s.transform[7] - s.v0) - ay * top;
}

// Composites `src` (pixel (0, 0) at frame pixel (dx, dy)) over the frame within `clip`.
void compositeOver(const Image& src, int dx, int dy, std::uint8_t* frame, std::size_t stride,
                   const PixelBox& box, const PixelBox& clip) {
    // The clip is narrowed to the painter's box, so src is read only where the box places it.
    const PixelBox c = clip.intersect(box);
    if (c.empty()) return;
    // An opaque source replaces the frame's pixels, so rows are copied rather than blended.
    if (src.isOpaque()) {
        const std::size_t bytes = std::size_t(c.x1 - c.x0) * 4;
        // Whole rows of both in one copy: large copies stream past the caches.
        if (bytes == stride && src.bytesPerRow() == stride) {
            // This happens only when the span is a whole frame row and src rows have the same
            // stride, so both sides are contiguous.
            std::memcpy(frame + std::size_t(c.y0) * stride, src.row(c.y0 - dy) + std::size_t(c.x0 - dx) * 4,
                        bytes * std::size_t(c.y1 - c.y0));
            return;
        }
        for (int y = c.y0; y < c.y1; ++y)
            std::memcpy(frame + std::size_t(y) * stride + std::size_t(c.x0) * 4,
                        src.row(y - dy) + std::size_t(c.x0 - dx) * 4, std::size_t(c.x1 - c.x0) * 4);
        return;
    }
    // Otherwise pixman composites OVER. The frame is wrapped only up to the clip's far corner, and
    // the source offsets are frame coordinates minus (dx, dy).
    const PixmanImage s(src);
    const PixmanImage d(frame, c.x1, c.y1, stride, false);
    // If either wrapper cannot be built, the frame is left untouched.
    if (!s || !d) return;
    pixman_image_composite32(PIXMAN_OP_OVER, s.get(), nullptr, d.get(), c.x0 - dx, c.y0 - dy, 0, 0, c.x0,
                             c.y0, c.x1 - c.x0, c.y1 - c.y0);
}

}  // namespace

// Edge coverage of the rounded rectangle at texture point (u, v). lx and ly are the distances from
// the centre in local units, and the radius is capped at half the shorter side. The signed
// distance sd becomes pixels through pixelUnit (local units per pixel): sd = 0 gives 0.5 and half
// a pixel inside gives 1. For example, localW 10, localH 4, radius 1 at corner (1, 1) gives qx =
// qy = 1 and sd of about 0.41, so the point is outside.
double Painter::coverage(double u, double v) const {
    // Without edge coverage every point counts fully; callers bound u and v themselves.
    if (!edgeCoverage) return 1;
    const double lx = std::abs((u - 0.5) * localW), ly = std::abs((v - 0.5) * localH);
    const double r = std::min(radius, std::min(localW, localH) / 2);
    const double qx = lx - (localW / 2 - r), qy = ly - (localH / 2 - r);
    // The distance to the rounded rectangle: a circle's only in the corners, a box's elsewhere.
    const double sd = qx > 0 && qy > 0 ? std::sqrt(qx * qx + qy * qy) - r : std::max(qx, qy) - r;
    return std::clamp(0.5 - sd / pixelUnit, 0.0, 1.0);
}

// Fills pixels from to to (end excluded) of frame row y, sampling at pixel centres.
void Painter::drawRow(int y, std::uint8_t* row, int from, int to) const {
    float s[4];
    if (mode == Mode::Axis) {
        // Axis mode: u and v follow linearly from the pixel centre through left, top, width and
        // height.
        const double v = (y + 0.5 - top) / height;
        for (int x = from; x < to; ++x) {
            const double u = (x + 0.5 - left) / width;
            const double cov = coverage(u, v);
            // Pixels wholly outside the shape are skipped; partly covered ones scale all four
            // premultiplied channels by the coverage.
            if (cov <= 0) continue;
            shading.shade(u, v, s);
            if (cov < 1)
                for (float& c : s) c *= float(cov);
            blendOver(row + std::size_t(x) * 4, s);
        }
        return;
    }
    const double py = y + 0.5;
    const double margin = 2 * pixelUnit;
    for (int x = from; x < to; ++x) {
        const double px = x + 0.5;
        // Projective mode: inv maps the pixel centre (x, y, 1) to (u·w, v·w, w). A w of zero is a
        // point at infinity and is skipped.
        const double w = inv[6] * px + inv[7] * py + inv[8];
        if (w == 0) continue;
        const double u = (inv[0] * px + inv[1] * py + inv[2]) / w;
        const double v = (inv[3] * px + inv[4] * py + inv[5]) / w;
        // Pixel centres up to two pixels outside the quad, in texture units, are still considered
        // so coverage can draw the soft edge. u and v are clamped for shading, so those pixels
        // sample the border.
        if (u < -margin / localW || u > 1 + margin / localW || v < -margin / localH ||
            v > 1 + margin / localH)
            continue;
        const double cov = coverage(u, v);
        if (cov <= 0) continue;
        shading.shade(std::clamp(u, 0.0, 1.0), std::clamp(v, 0.0, 1.0), s);
        if (cov < 1)
            for (float& c : s) c *= float(cov);
        blendOver(row + std::size_t(x) * 4, s);
    }
}

// Composites this painter into the frame within clip, which is first narrowed to the painter's
// box.
void Painter::draw(std::uint8_t* frame, std::size_t stride, const PixelBox& clip, const Image* sprite) const {
    const PixelBox c = clip.intersect(box);
    if (c.empty()) return;
    switch (mode) {
        case Mode::Blit:
            // Blit: the picture is copied or blended with its pixel (0, 0) at frame pixel (dx,
            // dy).
            compositeOver(*shading.diffuse.image, dx, dy, frame, stride, box, c);
            return;
        case Mode::Sprite:
            // Sprite: the image from makeSprite is placed at (dx, dy); without one nothing is
            // drawn.
            if (sprite) compositeOver(*sprite, dx, dy, frame, stride, box, c);
            return;
        case Mode::Scaled: {
            // Scaled: the picture is resampled straight into the frame through pictureFromFrame's
            // map. An opaque picture replaces pixels (SRC) rather than blending, and any failure
            // leaves the frame untouched.
            PixmanImage s(*shading.diffuse.image);
            const PixmanImage d(frame, c.x1, c.y1, stride, false);
            double m[6];
            pictureFromFrame(shading.diffuse, left, top, width, height, m);
            if (!s || !d || !s.setAffine(m)) return;
            s.setBilinearPadded();
            pixman_image_composite32(opaque ? PIXMAN_OP_SRC : PIXMAN_OP_OVER, s.get(), nullptr, d.get(), c.x0,
                                     c.y0, 0, 0, c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0);
            return;
        }
        case Mode::Axis:
        case Mode::Projective:
            // Axis and Projective are shaded row by row within the clip.
            for (int y = c.y0; y < c.y1; ++y) drawRow(y, frame + std::size_t(y) * stride, c.x0, c.x1);
            return;
    }
}

// Draws a Scaled painter's share of part into a separate buffer whose pixel (0, 0) is part's
// top-left corner. Other modes draw nothing.
void Painter::drawScaledPart(std::uint8_t* out, std::size_t stride, const PixelBox& part) const {
    const PixelBox c = part.intersect(box);
    if (c.empty() || mode != Mode::Scaled) return;
    PixmanImage s(*shading.diffuse.image);
    const PixmanImage d(out, part.x1 - part.x0, part.y1 - part.y0, stride, false);
    double m[6];
    pictureFromFrame(shading.diffuse, left, top, width, height, m);
    if (!s || !d || !s.setAffine(m)) return;
    s.setBilinearPadded();
    // The source is sampled at the frame's own pixels, only placed elsewhere.
    pixman_image_composite32(opaque ? PIXMAN_OP_SRC : PIXMAN_OP_OVER, s.get(), nullptr, d.get(), c.x0, c.y0,
                             0, 0, c.x0 - part.x0, c.y0 - part.y0, c.x1 - c.x0, c.y1 - c.y0);
}

// Renders the painter at its own size into a new image with its top-left at pixel (0, 0). The size
// rounds width and height up, ignoring an excess under 1e-6, and is at least 1 x 1. For example,
// 100.0000004 gives 100 and 100.2 gives 101.
ImageRef Painter::makeSprite() const {
    const int w = std::max(1, int(std::ceil(width - 1e-6))), h = std::max(1, int(std::ceil(height - 1e-6)));
    const std::size_t stride = std::size_t(w) * 4, size = stride * std::size_t(h);
    PixelBytes bytes = Image::allocate(size);
    // If allocation fails, there is no sprite.
    if (!bytes) return nullptr;
    std::uint8_t* px = bytes.get();
    const Source& d = shading.diffuse;
    // A picture scaled and shifted, tinted by itself or a colour, glowing in a colour: the
    // picture is scaled into the sprite once, the rest is worked out pixel by pixel on it.
    const bool scaledPicture = d.kind == Source::Kind::Picture && d.scalesAndShifts() && !d.clearOutside &&
                               !shading.hasMask && d.transform[0] > 0 && d.transform[5] > 0 &&
                               (!shading.tints() || shading.multiply.kind == Source::Kind::Solid ||
                                shading.multiply.samplesLike(d)) &&
                               shading.emission.kind != Source::Kind::Picture;
    if (scaledPicture) {
        PixmanImage s(*d.image);
        const PixmanImage t(px, w, h, stride, false);
        double m[6];
        pictureFromFrame(d, 0, 0, width, height, m);
        if (!s || !t || !s.setAffine(m)) return nullptr;
        s.setBilinearPadded();
        // SRC fills every sprite pixel with the resampled picture, which the loop below reads back
        // as the diffuse sample.
        pixman_image_composite32(PIXMAN_OP_SRC, s.get(), nullptr, t.get(), 0, 0, 0, 0, 0, 0, w, h);
        // When the tint is a picture, it samples like the diffuse one, so each pixel's own value
        // is passed as the tint; otherwise the solid multiply colour is passed.
        const bool selfTint = shading.tints() && shading.multiply.kind == Source::Kind::Picture;
        const float none[4] = {0, 0, 0, 0};
        for (int y = 0; y < h; ++y) {
            const double v = (y + 0.5) / height;
            std::uint8_t* row = px + std::size_t(y) * stride;
            for (int x = 0; x < w; ++x) {
                std::uint8_t* p = row + std::size_t(x) * 4;
                const double cov = coverage((x + 0.5) / width, v);
                float s4[4] = {float(p[0]), float(p[1]), float(p[2]), float(p[3])};
                // Plain shading keeps the resampled pixel; otherwise finish applies the material
                // to it.
                if (!shading.plain) {
                    const float tint[4] = {s4[0], s4[1], s4[2], s4[3]};
                    shading.finish(s4, selfTint ? tint : shading.multiply.solid, none);
                }
                if (cov < 1)
                    for (float& c : s4) c *= float(cov);
                // Pixels with zero coverage end up as transparent zeros through the scaling above.
                store(p, s4);
            }
        }
    } else {
        // Any other shading is evaluated at every sprite pixel centre; pixels without coverage
        // stay zero.
        for (int y = 0; y < h; ++y) {
            const double v = (y + 0.5) / height;
            std::uint8_t* row = px + std::size_t(y) * stride;
            for (int x = 0; x < w; ++x) {
                const double u = (x + 0.5) / width;
                float s4[4] = {0, 0, 0, 0};
                if (const double cov = coverage(u, v); cov > 0) {
                    shading.shade(u, v, s4);
                    if (cov < 1)
                        for (float& c : s4) c *= float(cov);
                }
                store(row + std::size_t(x) * 4, s4);
            }
        }
    }
    return Image::fromPixels(w, h, stride, std::move(bytes), size);
}

// True when o's sprite would come out the same pixel for pixel, so one sprite serves both.
// Position is left out, since the sprite has its own origin.
bool Painter::sameSprite(const Painter& o) const {
    return shading == o.shading && width == o.width && height == o.height && localW == o.localW &&
           localH == o.localH && radius == o.radius && pixelUnit == o.pixelUnit &&
           edgeCoverage == o.edgeCoverage;
}

bool Painter::samePixels(const Painter& o) const {
    // Same mode, box, offset and shading first. Then each mode compares only what it reads: Blit
    // nothing more, Sprite the sprite's inputs, Scaled the placement, Axis both, and Projective
    // the inverse homography and edge parameters.
    if (mode != o.mode || box != o.box || dx != o.dx || dy != o.dy || !(shading == o.shading)) return false;
    switch (mode) {
        case Mode::Blit:
            return true;
        case Mode::Sprite:
            return sameSprite(o);
        case Mode::Scaled:
            return left == o.left && top == o.top && width == o.width && height == o.height;
        case Mode::Axis:
            return sameSprite(o) && left == o.left && top == o.top;
        case Mode::Projective:
            return std::equal(inv, inv + 9, o.inv) && localW == o.localW && localH == o.localH &&
                   radius == o.radius && pixelUnit == o.pixelUnit && edgeCoverage == o.edgeCoverage;
    }
    return false;
}

namespace {

struct Corner {
    double x, y;  // pixels, y down
};

// The homography from the unit square (corners 0,0  1,0  1,1  0,1) to the quad.
bool squareToQuad(const Corner q[4], double m[9]) {
    // sx and sy vanish exactly when the quad is a parallelogram.
    const double sx = q[0].x - q[1].x + q[2].x - q[3].x;
    const double sy = q[0].y - q[1].y + q[2].y - q[3].y;
    double a, b, c, d, e, f, g, h;
    // A parallelogram needs no perspective, so g = h = 0. For example, corners (0,0), (2,0),
    // (2,1), (0,1) give a = 2, e = 1 and zeros elsewhere.
    if (std::abs(sx) < 1e-12 && std::abs(sy) < 1e-12) {
        a = q[1].x - q[0].x, b = q[3].x - q[0].x, c = q[0].x;
        d = q[1].y - q[0].y, e = q[3].y - q[0].y, f = q[0].y;
        g = h = 0;
    } else {
        const double dx1 = q[1].x - q[2].x, dx2 = q[3].x - q[2].x;
        const double dy1 = q[1].y - q[2].y, dy2 = q[3].y - q[2].y;
        const double den = dx1 * dy2 - dx2 * dy1;
        // Parallel edges at corner 2 in a non-parallelogram leave no solution.
        if (den == 0) return false;
        g = (sx * dy2 - dx2 * sy) / den;
        h = (dx1 * sy - sx * dy1) / den;
        a = q[1].x - q[0].x + g * q[1].x, b = q[3].x - q[0].x + h * q[3].x, c = q[0].x;
        d = q[1].y - q[0].y + g * q[1].y, e = q[3].y - q[0].y + h * q[3].y, f = q[0].y;
    }
    // Row by row, m maps (u, v, 1) to (x·w, y·w, w), so the point is (a·u + b·v + c, d·u + e·v +
    // f) / (g·u + h·v + 1).
    m[0] = a, m[1] = b, m[2] = c, m[3] = d, m[4] = e, m[5] = f, m[6] = g, m[7] = h, m[8] = 1;
    return true;
}

bool invert3(const double m[9], double out[9]) {
    // Inverse by the adjugate over the determinant; a determinant near zero fails.
    const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                       m[2] * (m[3] * m[7] - m[4] * m[6]);
    if (std::abs(det) < 1e-300) return false;
    out[0] = (m[4] * m[8] - m[5] * m[7]) / det;
    out[1] = (m[2] * m[7] - m[1] * m[8]) / det;
    out[2] = (m[1] * m[5] - m[2] * m[4]) / det;
    out[3] = (m[5] * m[6] - m[3] * m[8]) / det;
    out[4] = (m[0] * m[8] - m[2] * m[6]) / det;
    out[5] = (m[2] * m[3] - m[0] * m[5]) / det;
    out[6] = (m[3] * m[7] - m[4] * m[6]) / det;
    out[7] = (m[1] * m[6] - m[0] * m[7]) / det;
    out[8] = (m[0] * m[4] - m[1] * m[3]) / det;
    return true;
}

// Sets up `p` for a quad with the given local corners (left, bottom) to (right, top) in the
// plane z of the node's space; false when it cannot be seen.
bool placeQuad(Painter& p, const FrameGeometry& f, const Matrix4& world, double left, double bottom,
               double right, double top, double z = 0) {
    // Corners follow squareToQuad's order: (left, top) becomes (u, v) = (0, 0) and (left, bottom)
    // becomes (0, 1), so v runs downward as texture coordinates do.
    const Vector3 local[4] = {{left, top, z}, {right, top, z}, {right, bottom, z}, {left, bottom, z}};
    Corner q[4];
    const Matrix4 mvp = f.viewProjection * world;
    for (int i = 0; i < 4; ++i) {
        const Vector3& l = local[i];
        const double w = mvp[12] * l.x + mvp[13] * l.y + mvp[14] * l.z + mvp[15];
        // Every corner must lie in front of near, within a small tolerance; otherwise the whole
        // quad is dropped. A NaN w fails the test too.
        if (!(w > f.near * 0.999)) return false;  // behind the near plane: not drawn
        const double cx = (mvp[0] * l.x + mvp[1] * l.y + mvp[2] * l.z + mvp[3]) / w;
        const double cy = (mvp[4] * l.x + mvp[5] * l.y + mvp[6] * l.z + mvp[7]) / w;
        // Clip coordinates -1 ... 1 become pixels of the full frame with y flipped, then shifted
        // by the origin into the width x height frame.
        q[i] = {(cx + 1) / 2 * f.fullWidth - f.originX, (1 - cy) / 2 * f.fullHeight - f.originY};
    }
    const Vector3 centre = transformPoint(f.view * world, {(left + right) / 2, (bottom + top) / 2, z});
    // depth is the negated view-space z of the quad's centre.
    p.depth = -centre.z;
    p.localW = right - left;
    p.localH = top - bottom;

    double minX = q[0].x, maxX = q[0].x, minY = q[0].y, maxY = q[0].y;
    for (const Corner& c : q) {
        minX = std::min(minX, c.x), maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y), maxY = std::max(maxY, c.y);
    }
    // Twice the area of the projected quad, for the size of one pixel in local units.
    double area = 0;
    // Shoelace sum over the four projected corners.
    for (int i = 0; i < 4; ++i) area += q[i].x * q[(i + 1) % 4].y - q[(i + 1) % 4].x * q[i].y;
    area = std::abs(area) / 2;
    if (!(area > 1e-9)) return false;
    // pixelUnit is local units per pixel: the square root of local area over pixel area. For
    // example, a 2 x 2 quad covering 400 pixels gives 0.1.
    p.pixelUnit = std::sqrt(p.localW * p.localH / area);

    // The tolerance scales with the quad's pixel extent.
    const double tol = 1e-6 * std::max(1.0, std::max(maxX - minX, maxY - minY));
    // Axis needs horizontal top and bottom edges, vertical sides, and no mirroring: the second
    // corner right of the first and the fourth below it.
    const bool axis = std::abs(q[0].y - q[1].y) < tol && std::abs(q[3].y - q[2].y) < tol &&
                      std::abs(q[0].x - q[3].x) < tol && std::abs(q[1].x - q[2].x) < tol && q[1].x > q[0].x &&
                      q[3].y > q[0].y;
    // A quad wholly outside the frame is not drawn.
    if (!(maxX > 0 && minX < f.width && maxY > 0 && minY < f.height)) return false;
    // The box rounds the bounds outward and clips them to the frame.
    p.box = PixelBox{std::max(0, int(std::floor(minX))), std::max(0, int(std::floor(minY))),
                     std::min(f.width, int(std::ceil(maxX))), std::min(f.height, int(std::ceil(maxY)))};
    if (p.box.empty()) return false;
    if (axis) {
        p.mode = Painter::Mode::Axis;
        p.left = q[0].x, p.top = q[0].y, p.width = q[1].x - q[0].x, p.height = q[3].y - q[0].y;
        return true;
    }
    double m[9];
    // A quad whose homography cannot be built or inverted is not drawn.
    if (!squareToQuad(q, m) || !invert3(m, p.inv)) return false;
    p.mode = Painter::Mode::Projective;
    return true;
}

// Chooses how a painter met face on is drawn: a picture met one to one is copied, a plain
// picture scaled straight into the frame, anything else drawn once into a sprite.
void chooseFaceOnMode(Painter& p, const FrameGeometry& f) {
    const PixelBox frame{0, 0, f.width, f.height};
    const Shading& s = p.shading;
    const Source& d = s.diffuse;
    // Corners rounded by a quarter pixel or less count as square.
    const bool square = p.radius / p.pixelUnit <= 0.25;
    if (s.plain && d.kind == Source::Kind::Picture && square) {
        const Image& img = *d.image;
        // l and t are the picture's top-left in frame pixels, where its place in texture space
        // (u0, v0) falls on the plane.
        const double l = p.left + p.width * d.u0, t = p.top + p.height * d.v0;
        const int dx = int(std::lround(l)), dy = int(std::lround(t));
        // Blit needs an identity transform, a drawn size within half a pixel of the picture's
        // size, and a corner within a quarter pixel of a whole pixel. For example, with u0 = 0 and
        // uw = 1, a 64-pixel picture drawn 64.3 wide at left 10.2 is copied at x = 10.
        if (d.identity && std::abs(p.width * d.uw - img.width()) <= 0.5 &&
            std::abs(p.height * d.vh - img.height()) <= 0.5 && std::abs(l - dx) <= 0.25 &&
            std::abs(t - dy) <= 0.25) {
            p.mode = Painter::Mode::Blit;
            p.dx = dx, p.dy = dy;
            // The box is the picture's own pixels, not the plane's rounded bounds.
            p.box = PixelBox{dx, dy, dx + img.width(), dy + img.height()}.intersect(frame);
            p.opaque = img.isOpaque();
            return;
        }
        // Only positive scales qualify; a mirrored picture falls through to a sprite.
        if (d.scalesAndShifts() && d.transform[0] > 0 && d.transform[5] > 0) {
            // The plane's edges rounded to pixel edges; a layer's picture only where it is placed.
            double u0 = 0, u1 = 1, v0 = 0, v1 = 1;
            if (d.clearOutside) {
                // The picture's place in texture space, taken back through the transform onto the
                // plane and kept within it. For example, scale 2, shift 0, u0 0 and uw 1 give u1 =
                // 0.5: the left half.
                u0 = (d.u0 - d.transform[3]) / d.transform[0],
                u1 = (d.u0 + d.uw - d.transform[3]) / d.transform[0];
                v0 = (d.v0 - d.transform[7]) / d.transform[5],
                v1 = (d.v0 + d.vh - d.transform[7]) / d.transform[5];
                u0 = std::max(u0, 0.0), v0 = std::max(v0, 0.0), u1 = std::min(u1, 1.0),
                v1 = std::min(v1, 1.0);
            }
            p.mode = Painter::Mode::Scaled;
            // The box is rounded to the nearest pixel edges and clipped to the frame.
            p.box = PixelBox{int(std::lround(p.left + p.width * u0)), int(std::lround(p.top + p.height * v0)),
                             int(std::lround(p.left + p.width * u1)), int(std::lround(p.top + p.height * v1))}
                        .intersect(frame);
            p.opaque = img.isOpaque();
            return;
        }
    }
    // A sprite far larger than the frame is not worth keeping: drawn pixel by pixel.
    const double spritePixels = std::ceil(p.width) * std::ceil(p.height);
    // Returning here leaves the painter in Axis mode, drawn by drawRow.
    if (spritePixels > 4.0 * f.fullWidth * f.fullHeight || spritePixels > double(kMaxImagePixels)) return;
    p.mode = Painter::Mode::Sprite;
    // The sprite's origin is the plane's left and top rounded to whole pixels; its size rounds as
    // in makeSprite.
    p.dx = int(std::lround(p.left)), p.dy = int(std::lround(p.top));
    const int w = std::max(1, int(std::ceil(p.width - 1e-6))),
              h = std::max(1, int(std::ceil(p.height - 1e-6)));
    p.box = PixelBox{p.dx, p.dy, p.dx + w, p.dy + h}.intersect(frame);
}

}  // namespace

void collectPainters(const Node& node, const Matrix4& parentWorld, double parentOpacity,
                     const FrameGeometry& f, std::vector<Painter>& out) {
    // A hidden node hides its whole subtree.
    if (node.isHidden) return;
    const Matrix4 world = parentWorld * node.transform();
    // Opacity multiplies down the tree, so zero opacity leaves the node and its descendants
    // undrawn, though they are still visited.
    const double opacity = parentOpacity * node.opacity;
    if (opacity > 0 && node.geometry) {
        Painter p;
        p.node = &node;
        // order is the painter's index in tree order.
        p.order = int(out.size());
        const Material* material = node.geometry->firstMaterial().get();
        const Material fallback;
        // A geometry without materials draws with a default material.
        if (!material) material = &fallback;
        bool placed = false;
        // A plane is centred on the node's origin in its z = 0 plane.
        if (const auto* plane = dynamic_cast<const Plane*>(node.geometry.get())) {
            if (plane->width > 0 && plane->height > 0 &&
                placeQuad(p, f, world, -plane->width / 2, -plane->height / 2, plane->width / 2,
                          plane->height / 2)) {
                p.radius = plane->cornerRadius;
                p.shading.set(*material, opacity);
                placed = true;
            }
        } else if (const auto* text = dynamic_cast<const Text*>(node.geometry.get())) {
            const Vector3 lo = text->boundingMin(), hi = text->boundingMax();
            // The front face, at the far end of the extrusion.
            if (hi.x > lo.x && hi.y > lo.y && placeQuad(p, f, world, lo.x, lo.y, hi.x, hi.y, hi.z)) {
                // ppu is pixels per local unit at this quad's scale.
                const double ppu = 1 / p.pixelUnit;
                // The text becomes a coverage mask at that scale; without a mask the node draws
                // nothing.
                if (ImageRef mask = text->coverage(ppu)) {
                    p.shading.hasMask = true;
                    p.shading.set(*material, opacity);
                    Source& m = p.shading.mask;
                    m.kind = Source::Kind::Picture;
                    // drawn is ppu rounded up to a power of two; for example, 3 gives 4. uw and vh
                    // are the text's size at drawn pixels per unit, as a fraction of the mask's
                    // width and height.
                    const double drawn = std::exp2(std::ceil(std::log2(ppu)));
                    m.uw = text->textWidth() * drawn / mask->width();
                    m.vh = text->textHeight() * drawn / mask->height();
                    m.clearOutside = true;
                    m.image = std::move(mask);
                    placed = true;
                }
            }
        }
        // A surface without contents (a layer that has not received a picture yet) shows nothing.
        if (placed && !p.shading.diffuse.clear() && p.shading.alpha > 0) {
            // Only Axis quads are offered a cheaper mode; Projective ones stay per pixel.
            if (p.mode == Painter::Mode::Axis) chooseFaceOnMode(p, f);
            // chooseFaceOnMode may leave an empty box, for a picture placed off the frame.
            if (!p.box.empty()) out.push_back(std::move(p));
        }
    }
    // Children follow in list order, so they come after their parent in out.
    for (const auto& child : node.childNodes()) collectPainters(*child, world, opacity, f, out);
}

}  // namespace platform
