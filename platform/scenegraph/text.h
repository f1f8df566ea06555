#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/scenegraph/font.h"
#include "platform/scenegraph/geometry.h"
#include "platform/scenegraph/vector3.h"

namespace platform {

// Three-dimensional text: a string in a font, laid out in the node's x-y plane with the
// first letter starting at x = 0, extruded along +z. Line feeds break it into lines, one
// line height (ascent - descent) apart; the last line's baseline lies on y = 0 and earlier
// lines stand above it (a trailing line feed adds no line). One unit of the font size is
// one unit of the node's space. It is drawn as its front face.
class Text : public Geometry {
public:
    // Without a font the text lays out as empty.
    Text(std::string string, FontRef font, double extrusionDepth = 1);

    const std::string& string() const { return string_; }
    const FontRef& font() const { return font_; }
    double extrusionDepth() const { return extrusionDepth_; }

    // The laid-out size (widest line's advance, lines x (ascent - descent)).
    double textWidth() const { return width_; }
    double textHeight() const { return height_; }
    // The box around the laid-out text: (0, descent, 0) to (width, ascent, depth).
    Vector3 boundingMin() const { return {0, font_ ? font_->descent() : 0, 0}; }
    Vector3 boundingMax() const { return {width_, font_ ? font_->descent() + height_ : 0, extrusionDepth_}; }
    const std::vector<std::string>& lines() const { return lines_; }

    // The front face drawn at about `pixelsPerUnit`; kept until a much finer one is asked for.
    ImageRef coverage(double pixelsPerUnit) const;

private:
    std::string string_;
    std::vector<std::string> lines_;
    FontRef font_;
    double extrusionDepth_;
    double width_ = 0;
    double height_ = 0;
    mutable std::mutex cacheMutex_;
    mutable ImageRef cached_;
    mutable double cachedPixelsPerUnit_ = 0;
};

}  // namespace platform
