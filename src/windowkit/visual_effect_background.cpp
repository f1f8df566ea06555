/*
 * Creates the platform visual-effect view behind panel content so that it resizes with its
 * container. updateView then copies the three stored settings onto it.
 */
#include "src/windowkit/visual_effect_background.h"

#include <memory>

namespace vantorel {

platform::ui::PlatformViewRef VisualEffectBackground::makeView(
    const platform::ui::RepresentableContext&) const {
    auto view = std::make_shared<platform::ui::VisualEffectView>();
    view->autoresizingMask =
        platform::ui::PlatformView::WidthSizable | platform::ui::PlatformView::HeightSizable;
    return view;
}

void VisualEffectBackground::updateView(platform::ui::PlatformView& view,
                                        const platform::ui::RepresentableContext&) const {
    auto* effect = dynamic_cast<platform::ui::VisualEffectView*>(&view);
    // A view of any other type is left unchanged.
    if (!effect) return;
    effect->material = material;
    effect->blendingMode = blendingMode;
    effect->isEmphasized = isEmphasized;
}

}  // namespace vantorel
