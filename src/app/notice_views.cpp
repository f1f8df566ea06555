/*
 * Builds the two notice views as one stretched picture in a centred stack of fixed width, and
 * shows the welcome banner once: Static::CheckForThankYou opens a panel holding it, brings the
 * application forward, and records a stored flag so later calls return at once.
 */
#include "src/app/notice_views.h"

#include <memory>

#include "platform/desktop/application.h"
#include "platform/desktop/user_defaults.h"
#include "platform/platform.h"
#include "platform/ui/image_view.h"
#include "platform/ui/modifiers.h"
#include "platform/ui/stack.h"
#include "src/config/keys.h"
#include "src/config/static.h"
#include "src/config/stored_value.h"
#include "src/windowkit/quillon_panel.h"

namespace vantorel {

namespace ui = platform::ui;

namespace {

// A centred stack of one stretched picture of width x height points, the stack as wide.
std::vector<ui::ViewRef> notice(const char* asset, double width, double height) {
    ui::ViewRef image = ui::frame(std::make_shared<ui::Image>(asset),
                                  ui::Frame::Limits{.width = width, .height = height}, ui::Alignment::Center);
    return {
        ui::frame(ui::vstack(ui::HorizontalAlignment::Center, {image}), ui::Frame::Limits{.width = width})};
}

}  // namespace

std::vector<ui::ViewRef> NoRecordingPermissionView::children() const { return notice(kAsset, 874, 620); }

std::vector<ui::ViewRef> ThankYouBannerView::children() const { return notice(kAsset, 820, 462); }

void Static::CheckForThankYou() {
    // An absent stored flag counts as not yet shown, so the first run opens the banner.
    if (readStoredBool(keys::ThankYouBanner).value_or(false)) return;
    const auto panel = QuillonPanel<ThankYouBannerView>::make(std::make_shared<ThankYouBannerView>());
    platform::current().application->activate(true);
    panel->orderFront();
    panel->makeKeyWindow();
    // The flag is set only after the panel is brought forward, so the next call stops at the check
    // above.
    User().setBool(std::string(keys::ThankYouBanner), true);
}

}  // namespace vantorel
