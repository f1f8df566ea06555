#pragma once

#include <memory>
#include <string>

#include "platform/imaging/image.h"

namespace platform {

class Font;
using FontRef = std::shared_ptr<const Font>;

// A font of one size, resolved through the system's font configuration. A requested name
// counts as available when the installed font that answers it is that family or one the
// configuration names as its substitute (a metric-compatible one, for example), not a
// generic fallback.
class Font {
public:
    // Null when no installed font answers `name`.
    static FontRef named(const std::string& name, double size);

    const std::string& requestedName() const { return name_; }
    // The family of the installed font used.
    const std::string& family() const { return family_; }
    double size() const { return size_; }
    // Above the baseline (positive) and below it (negative), in the size's units.
    double ascent() const { return ascent_; }
    double descent() const { return descent_; }
    // The advance width of `text` (UTF-8) laid out on one line, in the size's units.
    double advance(const std::string& text) const;

    // `text` drawn on one line as white coverage (premultiplied), pixelsPerUnit pixels per
    // unit of the size; the image spans the advance across and ascent - descent down, the
    // baseline `ascent` below its top. Null for an empty drawing.
    ImageRef draw(const std::string& text, double pixelsPerUnit) const;

    ~Font();

private:
    struct Face;
    Font() = default;
    std::string name_;
    std::string family_;
    double size_ = 0;
    double ascent_ = 0;
    double descent_ = 0;
    std::shared_ptr<Face> face_;
};

}  // namespace platform
