/*
 * Declares a representable that carries a material, a blending mode and an emphasis flag, fixed at
 * construction, and applies them to a platform visual-effect view.
 */
#pragma once

#include "platform/ui/view.h"
#include "platform/ui/visual_effect_view.h"

namespace vantorel {

// The translucent platform background behind a panel's content.
class VisualEffectBackground final : public platform::ui::ViewRepresentable {
public:
    using Material = platform::ui::VisualEffectView::Material;
    using BlendingMode = platform::ui::VisualEffectView::BlendingMode;

    // All three settings are const, so every updateView applies exactly these values; a different
    // look needs a new instance.
    VisualEffectBackground(Material material, BlendingMode blendingMode, bool isEmphasized)
        : material(material), blendingMode(blendingMode), isEmphasized(isEmphasized) {}

    // A visual-effect view that fills its container.
    platform::ui::PlatformViewRef makeView(const platform::ui::RepresentableContext& context) const override;
    // Copies the three settings onto the view when it is a VisualEffectView.
    void updateView(platform::ui::PlatformView& view,
                    const platform::ui::RepresentableContext& context) const override;

    const Material material;
    const BlendingMode blendingMode;
    const bool isEmphasized;
};

}  // namespace vantorel
