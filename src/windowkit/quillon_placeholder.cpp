/*
 * Builds the placeholder window. The passkey constructor makes a zero-sized frame, and make then
 * runs configure before handing the window out. configure sets a normal level, hides the title and
 * every standard button, and hosts a padded EmptyView. It also gives the window a fully
 * transparent background and centres it.
 */
#include "src/windowkit/quillon_placeholder.h"

#include "platform/ui/hosting_view.h"
#include "platform/ui/modifiers.h"
#include "src/windowkit/empty_view.h"
#include "src/windowkit/window_background.h"

namespace vantorel {

namespace ui = platform::ui;

// The width and height of the frame are zero; only its origin is given.
QuillonPlaceholder::QuillonPlaceholder(Passkey)
    : Window(platform::Rect{100, 100, 0, 0},
             platform::WindowStyle::Titled | platform::WindowStyle::Closable |
                 platform::WindowStyle::UtilityWindow,
             platform::BackingStoreType::Buffered, true) {}

std::shared_ptr<QuillonPlaceholder> QuillonPlaceholder::make() {
    auto window = std::make_shared<QuillonPlaceholder>(Passkey{});
    window->configure();
    return window;
}

void QuillonPlaceholder::configure() {
    setLevel(platform::WindowLevel::Normal);
    setCollectionBehavior(collectionBehavior() | platform::WindowCollection::FullScreenAuxiliary);
    setTitle(kTitle);
    setTitleVisibility(platform::TitleVisibility::Hidden);
    setTitlebarAppearsTransparent(true);
    setMovableByWindowBackground(false);
    setHidesOnDeactivate(false);
    // All three standard buttons are hidden; any lookup that returns null is skipped.
    for (auto kind : {platform::WindowButtonKind::Close, platform::WindowButtonKind::Miniaturize,
                      platform::WindowButtonKind::Zoom})
        if (auto* button = standardWindowButton(kind)) button->isHidden = true;
    setAnimationBehavior(platform::AnimationBehavior::UtilityWindow);
    setContentView(std::make_shared<ui::HostingView>(ui::ignoresSafeArea(
        ui::padding(std::make_shared<EmptyView>(), 10), ui::SafeAreaRegions::All, ui::Edges::All)));
    setOpaque(false);
    // An alpha of 0 together with setOpaque(false) leaves nothing of the window's background
    // visible.
    setWindowBackground(*this, 0);
    center();
}

}  // namespace vantorel
