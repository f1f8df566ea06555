#pragma once

#include <cstdint>
#include <string>

#include "platform/desktop/screen.h"

namespace platform::x11 {

// One monitor of the X screen. The screen list keeps the same object while the monitor stays
// connected and updates its values in place; a handle kept after unplugging answers with the
// values it had.
class X11Screen final : public Screen {
public:
    struct Values {
        Rect frame{};
        Rect visibleFrame{};
        double scale = 1;
        std::string name{};
    };

    X11Screen(std::uint32_t displayId, Values values) : id_(displayId), values_(std::move(values)) {}

    std::uint32_t displayId() const { return id_; }
    void update(Values values) { values_ = std::move(values); }

    Rect frame() const override { return values_.frame; }
    Rect visibleFrame() const override { return values_.visibleFrame; }
    double backingScaleFactor() const override { return values_.scale; }
    Rect convertRectToBacking(const Rect& r) const override {
        const double s = values_.scale;
        return Rect{r.minX() * s, r.minY() * s, r.width() * s, r.height() * s};
    }
    std::string localizedName() const override { return values_.name; }
    Dictionary deviceDescription() const override { return Dictionary{{"NSScreenNumber", Value(id_)}}; }
    // The X server says nothing about colour spaces; its pixels are taken as sRGB.
    std::optional<std::string> colorSpaceName() const override { return "sRGB IEC61966-2.1"; }

private:
    std::uint32_t id_;
    Values values_;
};

}  // namespace platform::x11
