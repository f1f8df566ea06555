#pragma once

#include <algorithm>
#include <cstring>

#include "platform/imaging/image.h"
#include "platform/scenegraph/material.h"

namespace platform {

// Colours here are four floats, premultiplied, 0 ... 255, in the order of a pixel's bytes
// (pixel.h): the three colour components first, alpha last, so that a pixel's bytes and such
// a colour go into each other component by component.
static_assert(kAlphaByte == 3);

// One material property made ready for sampling.
struct Source {
    enum class Kind { None, Solid, Picture } kind = Kind::None;
    float solid[4] = {0, 0, 0, 0};
    float straight[3] = {0, 0, 0};  // a solid colour's components without its alpha, 0 ... 255, in byte order
    ImageRef image;
    // Where the picture lies in texture space: u from u0 over uw, v from v0 over vh.
    double u0 = 0, v0 = 0, uw = 1, vh = 1;
    // Outside its placement a layer's picture is clear; a plain picture extends its edges.
    bool clearOutside = false;
    Matrix4 transform = identityMatrix();
    bool identity = true;
    double intensity = 1;

    void setColor(const Color& c);
    void set(const MaterialProperty& p);

    bool clear() const { return kind == Kind::None; }
    bool isWhite() const {
        return kind == Kind::Solid && straight[0] == 255 && straight[1] == 255 && straight[2] == 255;
    }
    bool isBlack() const {
        return kind == Kind::Solid && straight[0] == 0 && straight[1] == 0 && straight[2] == 0;
    }
    // The texture transform only scales and shifts (no turn, shear or perspective).
    bool scalesAndShifts() const {
        return transform[1] == 0 && transform[4] == 0 && transform[12] == 0 && transform[13] == 0 &&
               transform[15] == 1;
    }
    // Samples the same pixels at the same texture points as `o`.
    bool samplesLike(const Source& o) const {
        return kind == Kind::Picture && o.kind == Kind::Picture && image == o.image && u0 == o.u0 &&
               v0 == o.v0 && uw == o.uw && vh == o.vh && clearOutside == o.clearOutside &&
               transform == o.transform;
    }

    // The premultiplied colour at texture point (u, v), bilinearly sampled.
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

    friend bool operator==(const Source&, const Source&) = default;
};

// A material made ready for drawing.
struct Shading {
    Source diffuse, multiply, emission;
    Source mask;  // the coverage of a text; clear for a plane
    bool hasMask = false;
    float alpha = 1;     // transparency times the node's opacity
    bool plain = false;  // diffuse only, nothing tints, adds or fades it

    void set(const Material& m, double opacity);

    bool tints() const { return !multiply.clear() && multiply.intensity != 0; }
    bool glows() const { return !emission.clear() && emission.intensity != 0; }

    // Applies the multiply and emission contents, the alpha and the clamp to a
    // premultiplied colour `out` (0 ... 255) sampled from the diffuse contents; `m` is the
    // multiply colour there (ignored without a tint), `e` the emission colour.
    void finish(float out[4], const float m[4], const float e[4]) const {
        if (tints()) {
            const float inv = m[3] > 0 ? 1 / m[3] : 0;
            const float i = float(multiply.intensity);
            for (int c = 0; c < 3; ++c) out[c] *= 1 + (m[c] * inv - 1) * i;
        }
        if (glows()) {
            // The emitted colour is the contents' colour, whatever their alpha: a clear
            // white glows as white. It is added where the surface is.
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
        float m[4] = {0, 0, 0, 0}, e[4] = {0, 0, 0, 0};
        if (tints()) multiply.sample(u, v, m);
        if (glows() && emission.kind == Source::Kind::Picture) emission.sample(u, v, e);
        finish(out, m, e);
    }

    friend bool operator==(const Shading&, const Shading&) = default;
};

}  // namespace platform
