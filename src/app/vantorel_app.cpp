/*
 * Restores the saved settings on construction, then hands the platform a window group whose every
 * window shows a newly made root view.
 */
#include "src/app/vantorel_app.h"

#include <memory>

#include "src/app/content_view.h"
#include "src/config/static.h"

namespace vantorel {

VantorelApp::VantorelApp() { Static::Init(); }

platform::ui::WindowGroup VantorelApp::body() const {
    return platform::ui::WindowGroup{[] { return std::make_shared<const ContentView>(ContentView::make()); }};
}

platform::ui::OpenedWindow launchVantorel() {
    const VantorelApp app;
    return platform::ui::openWindowGroup(app.body());
}

}  // namespace vantorel
