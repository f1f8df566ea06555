#include "platform/scenegraph/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/scenegraph/plane.h"
#include "platform/scenegraph/text.h"

namespace platform {

namespace {

// One material property made ready for sampling. Colours are premultiplied, 0 ... 255.
struct Source {
    enum class Kind { None, Solid, Picture } kind = Kind::None;
    float solid[4] = {0, 0, 0, 0};
    float straight[3] = {0, 0, 0};  // a solid colour's components without its alpha, 0 ... 255
    ImageRef image;
    // Where the picture lies in texture space: u from u0 over uw, v from v0 over vh.
    double u0 = 0, v0 = 0, uw = 1, vh = 1;
    // Outside its placement a layer's picture is clear; a plain picture extends its edges.
    bool clearOutside = false;
    Matrix4 transform = identityMatrix();
    bool identity = true;
    double intensity = 1;

    void setColor(const Color& c) {
        kind = Kind::Solid;
        const float a = float(std::clamp(c.alpha, 0.0, 1.0));
        solid[0] = float(std::clamp(c.red, 0.0, 1.0)) * a * 255;
        solid[1] = float(std::clamp(c.green, 0.0, 1.0)) * a * 255;
        solid[2] = float(std::clamp(c.blue, 0.0, 1.0)) * a * 255;
        solid[3] = a * 255;
        straight[0] = float(std::clamp(c.red, 0.0, 1.0)) * 255;
        straight[1] = float(std::clamp(c.green, 0.0, 1.0)) * 255;
        straight[2] = float(std::clamp(c.blue, 0.0, 1.0)) * 255;
    }

    void set(const MaterialProperty& p) {
        intensity = p.intensity;
        transform = p.contentsTransform;
        identity = transform == identityMatrix();
        if (const Color* c = p.color()) {
            setColor(*c);
        } else if (ImageRef img = p.image()) {
            kind = Kind::Picture;
            image = std::move(img);
        } else if (LayerRef layer = p.layer()) {
            if (!layer->contents || !layer->contents->pixels()) return;  // a layer without contents is clear
            kind = Kind::Picture;
            image = layer->contents->pixels();
            clearOutside = true;
            const double lw = layer->frame.width(), lh = layer->frame.height();
            const double iw = image->width(), ih = image->height();
            if (layer->contentsGravity == ContentsGravity::ResizeAspect && lw > 0 && lh > 0) {
                const double s = std::min(lw / iw, lh / ih);
                uw = iw * s / lw;
                vh = ih * s / lh;
                u0 = (1 - uw) / 2;
                v0 = (1 - vh) / 2;
            }
        }
    }

    bool clear() const { return kind == Kind::None; }
    bool isWhite() const {
        return kind == Kind::Solid && straight[0] == 255 && straight[1] == 255 && straight[2] == 255;
    }
    bool isBlack() const {
        return kind == Kind::Solid && straight[0] == 0 && straight[1] == 0 && straight[2] == 0;
    }

    // The premultiplied colour at texture point (u, v).
    void sample(double u, double v, float out[4]) const {
        if (kind != Kind::Picture) {
            std::memcpy(out, solid, sizeof solid);
            return;
        }
        if (!identity) {
            const double tu = transform[0] * u + transform[1] * v + transform[3];
            const double tv = transform[4] * u + transform[5] * v + transform[7];
            u = tu;
            v = tv;
        }
        const double lu = (u - u0) / uw, lv = (v - v0) / vh;
        if (clearOutside && (lu < 0 || lu > 1 || lv < 0 || lv > 1)) {
            out[0] = out[1] = out[2] = out[3] = 0;
            return;
        }
        const Image& img = *image;
        const int w = img.width(), h = img.height();
        const double x = std::clamp(lu * w - 0.5, 0.0, double(w - 1));
        const double y = std::clamp(lv * h - 0.5, 0.0, double(h - 1));
        const int x0 = int(x), y0 = int(y);
        const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
        const float fx = float(x - x0), fy = float(y - y0);
        const std::uint8_t* r0 = img.row(y0);
        const std::uint8_t* r1 = img.row(y1);
        for (int c = 0; c < 4; ++c) {
            const float top = r0[x0 * 4 + c] + (r0[x1 * 4 + c] - r0[x0 * 4 + c]) * fx;
            const float bottom = r1[x0 * 4 + c] + (r1[x1 * 4 + c] - r1[x0 * 4 + c]) * fx;
            out[c] = top + (bottom - top) * fy;
        }
    }
};

// A material made ready for drawing.
struct Shading {
    Source diffuse, multiply, emission;
    Source mask;  // the coverage of a text; clear for a plane
    bool hasMask = false;
    float alpha = 1;     // transparency times the node's opacity
    bool plain = false;  // diffuse only, nothing tints, adds or fades it

    void set(const Material& m, double opacity) {
        diffuse.set(m.diffuse);
        multiply.set(m.multiply);
        emission.set(m.emission);
        alpha = float(std::clamp(m.transparency * opacity, 0.0, 1.0));
        plain = alpha == 1 && (multiply.isWhite() || multiply.intensity == 0 || multiply.clear()) &&
                (emission.isBlack() || emission.intensity == 0 || emission.clear()) && !hasMask;
    }

    // The premultiplied colour at (u, v), 0 ... 255.
    void shade(double u, double v, float out[4]) const {
        if (diffuse.clear()) {
            out[0] = out[1] = out[2] = out[3] = 0;
            return;
        }
        diffuse.sample(u, v, out);
        if (hasMask) {
            float m[4];
            mask.sample(u, v, m);
            const float k = m[3] / 255;
            for (int c = 0; c < 4; ++c) out[c] *= k;
        }
        if (plain) return;
        if (!multiply.clear() && multiply.intensity != 0) {
            float m[4];
            multiply.sample(u, v, m);
            const float inv = m[3] > 0 ? 1 / m[3] : 0;
            const float i = float(multiply.intensity);
            for (int c = 0; c < 3; ++c) out[c] *= 1 + (m[c] * inv - 1) * i;
        }
        if (!emission.clear() && emission.intensity != 0) {
            // The emitted colour is the contents' colour, whatever their alpha: a clear
            // white glows as white. It is added where the surface is.
            float e[4];
            emission.sample(u, v, e);
            const float k = float(emission.intensity) * out[3] / 255;
            for (int c = 0; c < 3; ++c) {
                const float straight = emission.kind == Source::Kind::Solid ? emission.straight[c]
                                       : e[3] > 0                           ? e[c] * 255 / e[3]
                                                                            : 0;
                out[c] += straight * k;
            }
        }
        for (int c = 0; c < 3; ++c) out[c] = std::min(out[c], out[3]);
        for (int c = 0; c < 4; ++c) out[c] *= alpha;
    }
};

inline void blendOver(std::uint8_t* d, const float s[4]) {
    const float k = 1 - s[3] / 255;
    for (int c = 0; c < 4; ++c) d[c] = std::uint8_t(std::clamp(s[c] + d[c] * k + 0.5f, 0.0f, 255.0f));
}

bool rowIsOpaque(const std::uint8_t* p, int n) {
    std::uint32_t all = 0xFFFFFFFFu;
    for (int i = 0; i < n; ++i) {
        std::uint32_t v;
        std::memcpy(&v, p + std::size_t(i) * 4, 4);
        all &= v;
    }
    return (all >> 24) == 0xFF;
}

// One plane, text or the background, prepared for drawing row by row.
struct Painter {
    enum class Mode { Blit, Axis, Projective } mode = Mode::Projective;
    Shading shading;
    double depth = 0;  // distance from the camera, for the painter's order
    int order = 0;     // position in the tree, for equal depths
    // Pixel bounds, clipped to the image: columns [x0, x1), rows [y0, y1).
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    // Blit: image pixel (i, j) lands on (i + dx, j + dy).
    int dx = 0, dy = 0;
    // Axis: texture u = (x + 0.5 - left) / width, v = (y + 0.5 - top) / height.
    double left = 0, top = 0, width = 1, height = 1;
    // Projective: pixel to texture, a 3 x 3 homography row by row.
    double inv[9] = {};
    // Shape in the node's units, for rounded corners and edge coverage.
    double localW = 1, localH = 1, radius = 0, pixelUnit = 1;
    bool edgeCoverage = true;
    // A plain, unrounded picture under a scale-and-shift transform, met face on: the
    // source columns and their weights are worked out once for the whole painter.
    bool separable = false;
    std::vector<int> columnX0, columnX1;
    std::vector<std::uint32_t> columnFx;  // 0 ... 256

    void prepareSeparable(int imageWidth) {
        const Source& d = shading.diffuse;
        if (mode != Mode::Axis || edgeCoverage || !shading.plain || d.kind != Source::Kind::Picture ||
            d.clearOutside || d.transform[1] != 0 || d.transform[4] != 0 || d.transform[12] != 0 ||
            d.transform[13] != 0 || d.transform[15] != 1)
            return;
        const int w = d.image->width();
        columnX0.assign(std::size_t(imageWidth), 0);
        columnX1.assign(std::size_t(imageWidth), 0);
        columnFx.assign(std::size_t(imageWidth), 0);
        for (int x = x0; x < x1; ++x) {
            const double u = d.transform[0] * ((x + 0.5 - left) / width) + d.transform[3];
            const double sx = std::clamp(((u - d.u0) / d.uw) * w - 0.5, 0.0, double(w - 1));
            const int i = int(sx);
            columnX0[std::size_t(x)] = i * 4;
            columnX1[std::size_t(x)] = std::min(i + 1, w - 1) * 4;
            columnFx[std::size_t(x)] = std::uint32_t(std::lround((sx - i) * 256));
        }
        separable = true;
    }

    void drawSeparableRow(int y, std::uint8_t* row, int from, int to) const {
        const Source& d = shading.diffuse;
        const Image& img = *d.image;
        const int h = img.height();
        const double v = d.transform[5] * ((y + 0.5 - top) / height) + d.transform[7];
        const double sy = std::clamp(((v - d.v0) / d.vh) * h - 0.5, 0.0, double(h - 1));
        const int j = int(sy);
        const std::uint32_t fy = std::uint32_t(std::lround((sy - j) * 256));
        const std::uint8_t* r0 = img.row(j);
        const std::uint8_t* r1 = img.row(std::min(j + 1, h - 1));
        // The two source rows blended once, in 8.8 fixed point, over the columns in use.
        const int first = std::min(columnX0[std::size_t(from)], columnX0[std::size_t(to - 1)]);
        const int last = std::max(columnX1[std::size_t(from)], columnX1[std::size_t(to - 1)]) + 4;
        thread_local std::vector<std::uint16_t> blended;
        if (blended.size() < std::size_t(img.width()) * 4) blended.resize(std::size_t(img.width()) * 4);
        for (int i = first; i < last; ++i)
            blended[std::size_t(i)] = std::uint16_t(r0[i] * (256 - fy) + r1[i] * fy);
        const std::uint16_t* b = blended.data();
        for (int x = from; x < to; ++x) {
            const int a = columnX0[std::size_t(x)], c1 = columnX1[std::size_t(x)];
            const std::uint32_t fx = columnFx[std::size_t(x)];
            std::uint8_t* out = row + std::size_t(x) * 4;
            std::uint32_t px[4];
            for (int c = 0; c < 4; ++c) px[c] = (b[a + c] * (256 - fx) + b[c1 + c] * fx + 32768) >> 16;
            if (px[3] == 255) {
                for (int c = 0; c < 4; ++c) out[c] = std::uint8_t(px[c]);
            } else {
                const std::uint32_t k = 255 - px[3];
                for (int c = 0; c < 4; ++c) out[c] = std::uint8_t(px[c] + (out[c] * k + 127) / 255);
            }
        }
    }

    double coverage(double u, double v) const {
        if (!edgeCoverage) return 1;
        const double lx = std::abs((u - 0.5) * localW), ly = std::abs((v - 0.5) * localH);
        const double r = std::min(radius, std::min(localW, localH) / 2);
        const double qx = lx - (localW / 2 - r), qy = ly - (localH / 2 - r);
        const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
        const double sd = std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
        return std::clamp(0.5 - sd / pixelUnit, 0.0, 1.0);
    }

    bool blitRowOpaque(int y) const {
        const Image& img = *shading.diffuse.image;
        return rowIsOpaque(img.row(y - dy) + std::size_t(x0 - dx) * 4, x1 - x0);
    }
    void blitRowCopy(int y, std::uint8_t* row) const {
        const Image& img = *shading.diffuse.image;
        std::memcpy(row + std::size_t(x0) * 4, img.row(y - dy) + std::size_t(x0 - dx) * 4,
                    std::size_t(x1 - x0) * 4);
    }

    // Draws row y within columns [from, to).
    void drawRow(int y, std::uint8_t* row, int from, int to) const {
        if (y < y0 || y >= y1) return;
        const int x0 = std::max(this->x0, from), x1 = std::min(this->x1, to);
        if (x0 >= x1) return;
        float s[4];
        switch (mode) {
            case Mode::Blit: {
                const Image& img = *shading.diffuse.image;
                const std::uint8_t* src = img.row(y - dy) + std::size_t(x0 - dx) * 4;
                if (rowIsOpaque(src, x1 - x0)) {
                    std::memcpy(row + std::size_t(x0) * 4, src, std::size_t(x1 - x0) * 4);
                    return;
                }
                for (int x = x0; x < x1; ++x, src += 4) {
                    for (int c = 0; c < 4; ++c) s[c] = src[c];
                    blendOver(row + std::size_t(x) * 4, s);
                }
                return;
            }
            case Mode::Axis: {
                if (separable) return drawSeparableRow(y, row, x0, x1);
                const double v = (y + 0.5 - top) / height;
                for (int x = x0; x < x1; ++x) {
                    const double u = (x + 0.5 - left) / width;
                    const double cov = coverage(u, v);
                    if (cov <= 0) continue;
                    shading.shade(u, v, s);
                    if (cov < 1)
                        for (float& c : s) c *= float(cov);
                    blendOver(row + std::size_t(x) * 4, s);
                }
                return;
            }
            case Mode::Projective: {
                const double py = y + 0.5;
                for (int x = x0; x < x1; ++x) {
                    const double px = x + 0.5;
                    const double w = inv[6] * px + inv[7] * py + inv[8];
                    if (w == 0) continue;
                    const double u = (inv[0] * px + inv[1] * py + inv[2]) / w;
                    const double v = (inv[3] * px + inv[4] * py + inv[5]) / w;
                    const double margin = 2 * pixelUnit;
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
                return;
            }
        }
    }
};

struct Corner {
    double x, y;  // pixels, y down
};

// The homography from the unit square (corners 0,0  1,0  1,1  0,1) to the quad.
bool squareToQuad(const Corner q[4], double m[9]) {
    const double sx = q[0].x - q[1].x + q[2].x - q[3].x;
    const double sy = q[0].y - q[1].y + q[2].y - q[3].y;
    double a, b, c, d, e, f, g, h;
    if (std::abs(sx) < 1e-12 && std::abs(sy) < 1e-12) {
        a = q[1].x - q[0].x, b = q[3].x - q[0].x, c = q[0].x;
        d = q[1].y - q[0].y, e = q[3].y - q[0].y, f = q[0].y;
        g = h = 0;
    } else {
        const double dx1 = q[1].x - q[2].x, dx2 = q[3].x - q[2].x;
        const double dy1 = q[1].y - q[2].y, dy2 = q[3].y - q[2].y;
        const double den = dx1 * dy2 - dx2 * dy1;
        if (den == 0) return false;
        g = (sx * dy2 - dx2 * sy) / den;
        h = (dx1 * sy - sx * dy1) / den;
        a = q[1].x - q[0].x + g * q[1].x, b = q[3].x - q[0].x + h * q[3].x, c = q[0].x;
        d = q[1].y - q[0].y + g * q[1].y, e = q[3].y - q[0].y + h * q[3].y, f = q[0].y;
    }
    m[0] = a, m[1] = b, m[2] = c, m[3] = d, m[4] = e, m[5] = f, m[6] = g, m[7] = h, m[8] = 1;
    return true;
}

bool invert3(const double m[9], double out[9]) {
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

struct Frame {
    int width = 0, height = 0;
    Matrix4 viewProjection{};
    Matrix4 view{};
    double near = 0.01;
};

// Sets up `p` for a quad with the given local corners (left, bottom) to (right, top) in the
// plane z of the node's space; false when it cannot be seen.
bool placeQuad(Painter& p, const Frame& f, const Matrix4& world, double left, double bottom, double right,
               double top, double z = 0) {
    const Vector3 local[4] = {{left, top, z}, {right, top, z}, {right, bottom, z}, {left, bottom, z}};
    Corner q[4];
    const Matrix4 mvp = f.viewProjection * world;
    for (int i = 0; i < 4; ++i) {
        const Vector3& l = local[i];
        const double w = mvp[12] * l.x + mvp[13] * l.y + mvp[14] * l.z + mvp[15];
        if (!(w > f.near * 0.999)) return false;  // behind the near plane: not drawn
        const double cx = (mvp[0] * l.x + mvp[1] * l.y + mvp[2] * l.z + mvp[3]) / w;
        const double cy = (mvp[4] * l.x + mvp[5] * l.y + mvp[6] * l.z + mvp[7]) / w;
        q[i] = {(cx + 1) / 2 * f.width, (1 - cy) / 2 * f.height};
    }
    const Vector3 centre = transformPoint(f.view * world, {(left + right) / 2, (bottom + top) / 2, z});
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
    for (int i = 0; i < 4; ++i) area += q[i].x * q[(i + 1) % 4].y - q[(i + 1) % 4].x * q[i].y;
    area = std::abs(area) / 2;
    if (!(area > 1e-9)) return false;
    p.pixelUnit = std::sqrt(p.localW * p.localH / area);

    const double tol = 1e-6 * std::max(1.0, std::max(maxX - minX, maxY - minY));
    const bool axis = std::abs(q[0].y - q[1].y) < tol && std::abs(q[3].y - q[2].y) < tol &&
                      std::abs(q[0].x - q[3].x) < tol && std::abs(q[1].x - q[2].x) < tol && q[1].x > q[0].x &&
                      q[3].y > q[0].y;
    p.x0 = std::max(0, int(std::floor(minX)));
    p.x1 = std::min(f.width, int(std::ceil(maxX)));
    p.y0 = std::max(0, int(std::floor(minY)));
    p.y1 = std::min(f.height, int(std::ceil(maxY)));
    if (p.x0 >= p.x1 || p.y0 >= p.y1) return false;
    if (axis) {
        p.mode = Painter::Mode::Axis;
        p.left = q[0].x, p.top = q[0].y, p.width = q[1].x - q[0].x, p.height = q[3].y - q[0].y;
        return true;
    }
    double m[9];
    if (!squareToQuad(q, m) || !invert3(m, p.inv)) return false;
    p.mode = Painter::Mode::Projective;
    return true;
}

// Turns an axis-aligned painter into a row copy when its picture meets the pixels one to
// one: within half a pixel over the whole picture, with nothing to tint, fade or round.
void tryBlit(Painter& p, const Frame& f) {
    const Shading& s = p.shading;
    if (p.mode != Painter::Mode::Axis || !s.plain || s.diffuse.kind != Source::Kind::Picture ||
        !s.diffuse.identity)
        return;
    if (p.radius / p.pixelUnit > 0.25) return;
    const Image& img = *s.diffuse.image;
    const double pw = p.width * s.diffuse.uw, ph = p.height * s.diffuse.vh;
    if (std::abs(pw - img.width()) > 0.5 || std::abs(ph - img.height()) > 0.5) return;
    const double l = p.left + p.width * s.diffuse.u0, t = p.top + p.height * s.diffuse.v0;
    p.dx = int(std::lround(l));
    p.dy = int(std::lround(t));
    if (std::abs(l - p.dx) > 0.25 || std::abs(t - p.dy) > 0.25) return;
    p.x0 = std::max(0, p.dx), p.x1 = std::min(f.width, p.dx + img.width());
    p.y0 = std::max(0, p.dy), p.y1 = std::min(f.height, p.dy + img.height());
    p.mode = Painter::Mode::Blit;
}

void collect(const Node& node, const Matrix4& parentWorld, double parentOpacity, const Frame& f,
             std::vector<Painter>& out) {
    if (node.isHidden) return;
    const Matrix4 world = parentWorld * node.transform();
    const double opacity = parentOpacity * node.opacity;
    if (opacity > 0 && node.geometry) {
        Painter p;
        p.order = int(out.size());
        const Material* material = node.geometry->firstMaterial().get();
        const Material fallback;
        if (!material) material = &fallback;
        if (const auto* plane = dynamic_cast<const Plane*>(node.geometry.get())) {
            if (plane->width > 0 && plane->height > 0 &&
                placeQuad(p, f, world, -plane->width / 2, -plane->height / 2, plane->width / 2,
                          plane->height / 2)) {
                p.radius = plane->cornerRadius;
                p.shading.set(*material, opacity);
                tryBlit(p, f);
                out.push_back(std::move(p));
            }
        } else if (const auto* text = dynamic_cast<const Text*>(node.geometry.get())) {
            const Vector3 lo = text->boundingMin(), hi = text->boundingMax();
            // The front face, at the far end of the extrusion.
            if (hi.x > lo.x && hi.y > lo.y && placeQuad(p, f, world, lo.x, lo.y, hi.x, hi.y, hi.z)) {
                const double ppu = 1 / p.pixelUnit;
                if (ImageRef mask = text->coverage(ppu)) {
                    p.shading.hasMask = true;
                    p.shading.set(*material, opacity);
                    Source& m = p.shading.mask;
                    m.kind = Source::Kind::Picture;
                    const double drawn = std::exp2(std::ceil(std::log2(ppu)));
                    m.uw = text->textWidth() * drawn / mask->width();
                    m.vh = text->textHeight() * drawn / mask->height();
                    m.clearOutside = true;
                    m.image = std::move(mask);
                    out.push_back(std::move(p));
                }
            }
        }
    }
    for (const auto& child : node.childNodes()) collect(*child, world, opacity, f, out);
}

}  // namespace

ImageRef renderSceneView(const SceneView& view, double scale) {
    return renderSceneViewPart(view, scale,
                               PixelRegion{0, 0, kMaxImageDimension + 1, kMaxImageDimension + 1});
}

ImageRef renderSceneViewPart(const SceneView& view, double scale, PixelRegion part) {
    if (!(scale > 0)) return nullptr;
    const double fw = std::round(view.frame.width() * scale), fh = std::round(view.frame.height() * scale);
    if (!(fw >= 1 && fh >= 1) || fw > kMaxImageDimension || fh > kMaxImageDimension) return nullptr;
    Frame f;
    f.width = int(fw);
    f.height = int(fh);
    const int rx0 = std::clamp(part.x0, 0, f.width), rx1 = std::clamp(part.x1, 0, f.width);
    const int ry0 = std::clamp(part.y0, 0, f.height), ry1 = std::clamp(part.y1, 0, f.height);
    if (rx1 <= rx0 || ry1 <= ry0 || double(rx1 - rx0) * double(ry1 - ry0) > double(kMaxImagePixels))
        return nullptr;
    const int outWidth = rx1 - rx0, outHeight = ry1 - ry0;
    const std::size_t stride = std::size_t(outWidth) * 4;
    const std::size_t size = stride * std::size_t(outHeight);
    PixelBytes bytes = Image::allocate(size);
    if (!bytes) return nullptr;
    // Rows are drawn in frame coordinates into one full-width row, of which the part is kept.
    std::vector<std::uint8_t> scratch(std::size_t(f.width) * 4);

    // Everything in the scene, back to front.
    std::vector<Painter> painters;
    if (view.scene && view.scene->rootNode)
        if (const auto vp = view.viewProjection()) {
            f.viewProjection = *vp;
            f.view = *inverse(view.pointOfView->worldTransform());
            f.near = view.pointOfView->camera->zNear;
            collect(*view.scene->rootNode, identityMatrix(), 1, f, painters);
        }
    std::stable_sort(painters.begin(), painters.end(), [](const Painter& a, const Painter& b) {
        return a.depth > b.depth || (a.depth == b.depth && a.order < b.order);
    });

    // The background over the whole view.
    Painter background;
    bool hasBackground = false;
    if (view.scene && view.scene->background && view.scene->background->hasContents()) {
        background.mode = Painter::Mode::Axis;
        background.edgeCoverage = false;
        background.shading.diffuse.set(*view.scene->background);
        background.shading.plain = true;
        background.x1 = f.width, background.y1 = f.height;
        background.width = f.width, background.height = f.height;
        hasBackground = !background.shading.diffuse.clear();
        if (hasBackground) background.prepareSeparable(f.width);
    }
    Rgba8 clear = Rgba8::fromStraight(
        std::uint8_t(std::lround(std::clamp(view.backgroundColor.red, 0.0, 1.0) * 255)),
        std::uint8_t(std::lround(std::clamp(view.backgroundColor.green, 0.0, 1.0) * 255)),
        std::uint8_t(std::lround(std::clamp(view.backgroundColor.blue, 0.0, 1.0) * 255)),
        std::uint8_t(std::lround(std::clamp(view.backgroundColor.alpha, 0.0, 1.0) * 255)));

    // The frontmost row copy hides what lies behind it on the rows where its picture is
    // opaque: there the background and the painters behind it are drawn only beside it.
    int cover = -1;
    for (int i = int(painters.size()) - 1; i >= 0; --i)
        if (painters[std::size_t(i)].mode == Painter::Mode::Blit) {
            cover = i;
            break;
        }

    std::uint8_t* data = bytes.get();
    std::uint8_t* row = scratch.data();
    for (int y = ry0; y < ry1; ++y) {
        std::size_t first = 0;
        int hiddenFrom = 0, hiddenTo = 0;  // columns hidden behind the cover on this row
        if (cover >= 0) {
            const Painter& c = painters[std::size_t(cover)];
            if (y >= c.y0 && y < c.y1 && c.blitRowOpaque(y)) {
                hiddenFrom = std::clamp(c.x0, rx0, rx1), hiddenTo = std::clamp(c.x1, rx0, rx1);
                c.blitRowCopy(y, row);
            }
        }
        auto drawBehind = [&](auto&& draw) {
            if (hiddenFrom >= hiddenTo) return draw(rx0, rx1);
            draw(rx0, hiddenFrom);
            draw(hiddenTo, rx1);
        };
        drawBehind([&](int from, int to) {
            for (int x = from; x < to; ++x) std::memcpy(row + std::size_t(x) * 4, &clear, 4);
            if (hasBackground) background.drawRow(y, row, from, to);
        });
        if (hiddenFrom < hiddenTo) {
            for (std::size_t i = 0; i < std::size_t(cover); ++i)
                drawBehind([&](int from, int to) { painters[i].drawRow(y, row, from, to); });
            first = std::size_t(cover) + 1;
        }
        for (std::size_t i = first; i < painters.size(); ++i) painters[i].drawRow(y, row, rx0, rx1);
        std::memcpy(data + std::size_t(y - ry0) * stride, row + std::size_t(rx0) * 4, stride);
    }
    return Image::fromPixels(outWidth, outHeight, stride, std::move(bytes), size);
}

}  // namespace platform
