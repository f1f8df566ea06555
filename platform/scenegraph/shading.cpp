/*
 * Turns a material's properties into Sources ready for sampling, and a Shading that combines them.
 * Shading::set fills its three sources, folds the node's opacity into alpha and decides whether
 * shade can stop after the diffuse sample.
 */
#include "platform/scenegraph/shading.h"

#include "platform/scenegraph/layer.h"

namespace platform {

void Source::setColor(const Color& c) {
    kind = Kind::Solid;
    // For example, red 1 at alpha 0.5 gives straight red 255 but premultiplied solid red and alpha
    // 127.5.
    const float a = float(std::clamp(c.alpha, 0.0, 1.0));
    straight[kRedByte] = float(std::clamp(c.red, 0.0, 1.0)) * 255;
    straight[kGreenByte] = float(std::clamp(c.green, 0.0, 1.0)) * 255;
    straight[kBlueByte] = float(std::clamp(c.blue, 0.0, 1.0)) * 255;
    solid[kRedByte] = float(std::clamp(c.red, 0.0, 1.0)) * a * 255;
    solid[kGreenByte] = float(std::clamp(c.green, 0.0, 1.0)) * a * 255;
    solid[kBlueByte] = float(std::clamp(c.blue, 0.0, 1.0)) * a * 255;
    solid[kAlphaByte] = a * 255;
}

void Source::set(const MaterialProperty& p) {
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
        // Fits the picture inside the layer, shape kept and centred: a 200x100 picture in a
        // 100x100 layer gives s 0.5, uw 1, vh 0.5, u0 0 and v0 0.25.
        if (layer->contentsGravity == ContentsGravity::ResizeAspect && lw > 0 && lh > 0) {
            const double s = std::min(lw / iw, lh / ih);
            uw = iw * s / lw;
            vh = ih * s / lh;
            u0 = (1 - uw) / 2;
            v0 = (1 - vh) / 2;
        }
    }
}

void Shading::set(const Material& m, double opacity) {
    diffuse.set(m.diffuse);
    multiply.set(m.multiply);
    emission.set(m.emission);
    alpha = float(std::clamp(m.transparency * opacity, 0.0, 1.0));
    // hasMask is read here, so it must be set before this call.
    plain = alpha == 1 && (multiply.isWhite() || multiply.intensity == 0 || multiply.clear()) &&
            (emission.isBlack() || emission.intensity == 0 || emission.clear()) && !hasMask;
}

}  // namespace platform
