#include "platform/scenegraph/text.h"

#include <cmath>

namespace platform {

Text::Text(std::string string, FontRef font, double extrusionDepth)
    : string_(std::move(string)), font_(std::move(font)), extrusionDepth_(extrusionDepth) {
    if (font_) {
        width_ = font_->advance(string_);
        height_ = font_->ascent() - font_->descent();
    }
}

ImageRef Text::coverage(double pixelsPerUnit) const {
    if (!font_ || !(pixelsPerUnit > 0)) return nullptr;
    // Drawn at the next power of two, so that small changes of size reuse the drawing.
    const double ppu = std::exp2(std::ceil(std::log2(pixelsPerUnit)));
    std::lock_guard lock(cacheMutex_);
    if (!cached_ || cachedPixelsPerUnit_ < ppu) {
        cached_ = font_->draw(string_, ppu);
        cachedPixelsPerUnit_ = ppu;
    }
    return cached_;
}

}  // namespace platform
