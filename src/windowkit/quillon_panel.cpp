/*
 * Configures a freshly made panel as a floating utility panel that hides when the application
 * deactivates and shows only its close button. It then hosts the given content wrapped in padding,
 * a rounded clip, the panel's own environment entry and a translucent visual-effect background.
 * When the hosting view reports a positive fitting size, that size becomes the panel's content
 * size; the window background then turns translucent and the panel is centred. QuillonPanel::make
 * calls it right after construction, before the panel is shown.
 */
#include "src/windowkit/quillon_panel.h"

#include "platform/ui/hosting_view.h"
#include "platform/ui/modifiers.h"
#include "src/windowkit/floating_panel_key.h"
#include "src/windowkit/visual_effect_background.h"
#include "src/windowkit/window_background.h"

namespace vantorel {

namespace ui = platform::ui;

void configureQuillonPanel(const std::shared_ptr<platform::Panel>& panel, ui::ViewRef content) {
    panel->setLevel(platform::WindowLevel::Floating);
    panel->setFloatingPanel(true);
    // FullScreenAuxiliary is added to the behaviour bits the panel already has rather than
    // replacing them.
    panel->setCollectionBehavior(panel->collectionBehavior() |
                                 platform::WindowCollection::FullScreenAuxiliary);
    panel->setTitle(QuillonPanel<ui::View>::kTitle);
    panel->setTitleVisibility(platform::TitleVisibility::Visible);
    panel->setTitlebarAppearsTransparent(false);
    panel->setMovableByWindowBackground(false);
    panel->setHidesOnDeactivate(true);
    // Each button lookup may return null, and such a button is skipped.
    if (auto* b = panel->standardWindowButton(platform::WindowButtonKind::Close)) b->isHidden = false;
    if (auto* b = panel->standardWindowButton(platform::WindowButtonKind::Miniaturize)) b->isHidden = true;
    if (auto* b = panel->standardWindowButton(platform::WindowButtonKind::Zoom)) b->isHidden = true;
    panel->setAnimationBehavior(platform::AnimationBehavior::UtilityWindow);

    // Padding comes before the clip, so the 10-point inset lies inside the rounded shape.
    ui::ViewRef root = ui::padding(std::move(content), 10);
    root = ui::clipShape(std::move(root), ui::RoundedRectangle{{10, 10}, ui::RoundedCornerStyle::Circular});
    root = ui::ignoresSafeArea(std::move(root), ui::SafeAreaRegions::All, ui::Edges::All);
    // The panel is stored weakly in the environment, so every view inside can reach it through
    // floatingPanel without keeping it alive.
    root = ui::environment<FloatingPanelKey>(std::move(root), panel);
    // The background is applied outermost, so the visual effect lies behind the clipped, padded
    // content.
    root = ui::background(
        std::move(root),
        std::make_shared<VisualEffectBackground>(VisualEffectBackground::Material::HUDWindow,
                                                 VisualEffectBackground::BlendingMode::BehindWindow, true),
        ui::Alignment::Center);
    const auto hosting = std::make_shared<ui::HostingView>(std::move(root));
    panel->setContentView(hosting);
    // The panel takes the size its content asks for; content without a size keeps it as made.
    if (const auto fitting = hosting->fittingSize(); fitting.width > 0 && fitting.height > 0)
        panel->setContentSize(fitting);

    // A non-opaque window with a 0.85-alpha background lets the visual effect show through.
    panel->setOpaque(false);
    setWindowBackground(*panel, 0.85);
    panel->center();
}

}  // namespace vantorel
