#pragma once

#include <memory>

#include "platform/desktop/color.h"
#include "platform/ui/modifiers.h"
#include "platform/ui/view.h"

namespace platform::ui {

// The platform view that fills its bounds with one colour.
class ColorFillView final : public PlatformView {
public:
    Color color;
    bool paintsWithHost() const override { return true; }
    bool letsPointerThrough() const override { return true; }
    void paint(cairo_t* cr, const Rect& bounds) const override;
};

// A colour that fills the space it is given; used as a background.
class ColorView final : public ViewRepresentable {
public:
    // Colours the system names.
    static constexpr Color kSystemRed{1.0, 0.23, 0.19, 1};
    static constexpr Color kSystemGreen{0.2, 0.78, 0.35, 1};
    static constexpr Color kGreen{0.0, 0.8, 0.0, 1};
    static constexpr Color kBlack{0, 0, 0, 1};

    explicit ColorView(Color color) : color(color) {}
    PlatformViewRef makeView(const RepresentableContext&) const override {
        return std::make_shared<ColorFillView>();
    }
    void updateView(PlatformView& view, const RepresentableContext&) const override {
        static_cast<ColorFillView&>(view).color = color;
    }
    const Color color;
};

inline ViewRef backgroundColor(ViewRef content, Color color) {
    return std::make_shared<Background>(std::move(content), std::make_shared<ColorView>(color),
                                        Alignment::Center);
}

}  // namespace platform::ui
