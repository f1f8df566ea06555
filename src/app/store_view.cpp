#include "src/app/store_view.h"

#include <algorithm>

#include "platform/base/output.h"
#include "platform/desktop/application.h"
#include "platform/desktop/color.h"
#include "platform/desktop/image_asset.h"
#include "platform/desktop/pointer.h"
#include "platform/desktop/screen.h"
#include "platform/platform.h"
#include "src/app/menu_bar_view.h"
#include "src/app/popup_placement.h"
#include "src/capture/screen_recorder.h"
#include "src/config/static.h"
#include "src/engine/display.h"
#include "src/engine/displays_manager.h"
#include "src/windowkit/quillon_panel.h"

namespace vantorel {

namespace {

// The overlay's style: titled and document-modal, nothing else.
constexpr std::uint32_t kOverlayStyleMask =
    platform::WindowStyle::Titled | platform::WindowStyle::DocModalWindow;
// The colour's alpha as given; any alpha of 1 or more is full opacity.
constexpr double kOverlayAlpha = 128.0;

// The visible frame of the screen holding `point`, else of the main screen.
std::optional<platform::Rect> visibleFrameAt(platform::Point point) {
    const auto* screens = platform::current().screens;
    if (!screens) return std::nullopt;
    for (const auto& s : screens->screens())
        if (s->frame().contains(point)) return s->visibleFrame();
    if (const auto main = screens->mainScreen()) return main->visibleFrame();
    return std::nullopt;
}

// The screen that holds the centre of `r`, else the one nearest to it.
platform::ScreenRef screenHolding(const platform::Rect& r) {
    const auto* screens = platform::current().screens;
    if (!screens) return nullptr;
    const platform::Point c{r.midX(), r.midY()};
    platform::ScreenRef best;
    double bestDistance = 0;
    for (const auto& s : screens->screens()) {
        const platform::Rect f = s->frame();
        const double dx = std::max({f.minX() - c.x, 0.0, c.x - f.maxX()});
        const double dy = std::max({f.minY() - c.y, 0.0, c.y - f.maxY()});
        const double d = dx * dx + dy * dy;
        if (f.contains(c)) return s;
        if (!best || d < bestDistance) best = s, bestDistance = d;
    }
    return best;
}

}  // namespace

platform::ui::ViewRef makeSettingsContent() {
    // The settings view needs the display the pointer poll chose; none can be made before.
    return MenuBarView::make();
}

std::shared_ptr<StoreView> StoreView::make() {
    auto store = std::make_shared<StoreView>();
    store->screenRecorder = std::make_shared<ScreenRecorder>();
    store->popupContent = makeSettingsContent;
    return store;
}

void StoreView::setWindow(platform::WindowRef window) {
    window_ = std::move(window);
    windowDidChange();
}

void StoreView::releaseWindow() {
    window_.reset();
    statusBarItem.reset();
    barPanel.reset();
}

void StoreView::windowDidChange() {
    configureWindow();
    platform::current().application->setActivationPolicy(platform::ActivationPolicy::Accessory);
    auto* bar = platform::current().statusBar;
    // The new item replaces the old one, which leaves the bar as it is let go.
    statusBarItem = bar ? bar->statusItem(platform::StatusItem::kSquareLength) : nullptr;
    if (!statusBarItem) return;
    if (auto* button = statusBarItem->button()) {
        button->image = platform::imageNamed(kBarIcon);
        button->imageName = kBarIcon;
        button->imageIsTemplate = true;
        button->imageScaling = platform::ImageScaling::ProportionallyDown;
        button->action = [weak = weak_from_this()] {
            if (const auto self = weak.lock()) self->orderABurrito();
        };
        button->actionName = kOrderABurritoSelector;
        button->sendActionOn = platform::EventMask::LeftMouseDown;
    }
}

void StoreView::configureWindow() {
    ++configureWindowRuns;
    if (view && view->Displays) view->Displays->window = window_;
    if (!window_) return;
    platform::Window& w = *window_;
    w.setOpaque(true);
    w.setBackgroundColor(platform::Color::rgba(0, 0, 0, kOverlayAlpha));
    w.setTitlebarAppearsTransparent(true);
    w.setTitleVisibility(platform::TitleVisibility::Hidden);
    w.setStyleMask(kOverlayStyleMask);
    w.setHasShadow(false);
    w.setShowsResizeIndicator(false);
    platform::Point origin{0, 0};
    if (view && view->Displays && view->Displays->curDisplay)
        origin = view->Displays->curDisplay->frame.origin;
    w.setFrameOrigin(origin);
}

void StoreView::orderABurrito() {
    platform::printLine(kBurritoLine);
    if (barPanel && barPanel->isMainWindow()) {
        barPanel->close();
        return;
    }
    if (!Static::mouseInDisplay || !popupContent) return;
    auto content = popupContent();
    if (!content) return;
    auto panel = QuillonPanel<platform::ui::View>::make(std::move(content));
    barPanel = panel;
    const platform::Point pointer = platform::current().pointer->location();
    const platform::Point placed{pointer.x - Static::MenuBarPopupWidth * 0.5, pointer.y};
    const auto button = statusBarItem ? statusBarItem->buttonFrame() : std::nullopt;
    const auto screen = button ? screenHolding(*button) : nullptr;
    if (screen) {
        // At the button, away from its bar and clear of it, inside the visible frame of the
        // button's screen.
        const platform::Rect area = screen->visibleFrame();
        const auto bar = statusBarItem->barFrame();
        const BarSide side = barSideOf(*button, bar, screen->frame());
        const bool inBar = bar && bar->contains(platform::Point{button->midX(), button->midY()});
        panel->setFrame(popupFrameAtButton(inBar ? *bar : *button, side, panel->frame().size, placed, area),
                        true);
    } else {
        panel->setFrameOrigin(placed);
    }
    platform::current().application->activate(true);
    panel->orderFront();
    // Without the button's place: a popup that would leave the screen's visible frame (its
    // top above it, near the menu bar, or a side or its bottom beyond it) comes onto it; it
    // is no larger than the frame.
    if (const auto area = screen ? std::optional<platform::Rect>() : visibleFrameAt(pointer)) {
        const platform::Rect f = panel->frame();
        const double x = std::clamp(f.minX(), area->minX(), std::max(area->minX(), area->maxX() - f.width()));
        const double y =
            std::clamp(f.minY(), area->minY(), std::max(area->minY(), area->maxY() - f.height()));
        if (x != f.minX() || y != f.minY()) panel->setFrameOrigin(platform::Point{x, y});
    }
    panel->makeKeyWindow();
}

}  // namespace vantorel
