/*
 * Splits a string into lines and measures them once, when the text is built. coverage then draws
 * the front face at a power-of-two scale under a lock and keeps the result. For several lines it
 * stacks separately drawn lines into one picture.
 */
#include "platform/scenegraph/text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

namespace {

// A trailing line feed adds no line: "a", line feed, "b", line feed gives two lines, and an empty
// string gives one empty line.
std::vector<std::string> splitLines(const std::string& s) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < s.size()) {
        const auto end = s.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(s.substr(start));
            break;
        }
        lines.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    if (lines.empty()) lines.emplace_back();
    return lines;
}

}  // namespace

Text::Text(std::string string, FontRef font, double extrusionDepth)
    : string_(std::move(string)),
      lines_(splitLines(string_)),
      font_(std::move(font)),
      extrusionDepth_(extrusionDepth) {
    if (font_) {
        for (const auto& line : lines_) width_ = std::max(width_, font_->advance(line));
        height_ = double(lines_.size()) * (font_->ascent() - font_->descent());
    }
}

ImageRef Text::coverage(double pixelsPerUnit) const {
    // The negated test also turns away NaN.
    if (!font_ || !(pixelsPerUnit > 0)) return nullptr;
    // Drawn at the next power of two, so that small changes of size reuse the drawing.
    const double ppu = std::exp2(std::ceil(std::log2(pixelsPerUnit)));
    std::lock_guard lock(cacheMutex_);
    // A finer cached drawing serves coarser requests; a null result is not reused, as cached_
    // stays null and the next call draws again.
    if (cached_ && cachedPixelsPerUnit_ >= ppu) return cached_;
    cachedPixelsPerUnit_ = ppu;
    if (lines_.size() == 1) return cached_ = font_->draw(string_, ppu);
    // Several lines: each drawn on its own and stacked, one line height apart.
    const int width = int(std::ceil(width_ * ppu));
    const int lineHeight = int(std::ceil((font_->ascent() - font_->descent()) * ppu));
    const int height = lineHeight * int(lines_.size());
    if (width <= 0 || lineHeight <= 0) return cached_ = nullptr;
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4, 0);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const ImageRef line = font_->draw(lines_[i], ppu);
        if (!line) continue;
        // Line i fills rows from i times lineHeight, clipped to its slot and to the widest line.
        const int rows = std::min(line->height(), lineHeight);
        const int cols = std::min(line->width(), width);
        for (int y = 0; y < rows; ++y)
            std::memcpy(
                &pixels[(std::size_t(i) * std::size_t(lineHeight) + std::size_t(y)) * std::size_t(width) * 4],
                line->row(y), std::size_t(cols) * 4);
    }
    return cached_ = Image::fromPixels(width, height, std::size_t(width) * 4, std::move(pixels));
}

}  // namespace platform
