// The scene's work on every pointer tick while the strip is shown: fresh snapshots, the glow
// of the application under the pointer, the drag of a pressed card and the easing of every
// other group back to its place.

#include <cmath>

#include "src/config/static.h"
#include "src/scene/app_node.h"
#include "src/scene/capture_preview.h"
#include "src/scene/window_plane.h"

namespace vantorel {

namespace {

constexpr double kTopEmission = 0.2;
constexpr double kLightOffset = 0.1;
// A press becomes a drag beyond this many points of travel across the edge.
constexpr double kDragThreshold = 5;

}  // namespace

platform::Point CapturePreview::CaptureView::scenePoint(platform::Point mouse) const {
    const platform::Point origin = curDisplay ? curDisplay->frame.origin : platform::Point{};
    const double depth = projectPoint({0, 0, 0}).z;
    const auto p = unprojectPoint({mouse.x - origin.x, mouse.y - origin.y, depth + 0.001});
    return {p.x, p.y};
}

std::shared_ptr<CapturePreview::CaptureView::WindowPlane> CapturePreview::CaptureView::cardUnder(
    const AppNode& group, platform::Point point) {
    for (const auto& card : group.windows) {
        const auto r = card->worldRect();
        // Not flipped: the bottom edge is out, the top edge in.
        if (r.minX() <= point.x && point.x < r.maxX() && r.minY() < point.y && point.y <= r.maxY())
            return card;
    }
    return nullptr;
}

void CapturePreview::CaptureView::update(platform::Point mouse) {
    if (!listApp || !curDisplay) return;
    if (curDisplay->previewUpdated) {
        for (const auto& [key, group] : *listApp)
            for (const auto& card : group->windows) card->updatePreview();
        curDisplay->previewUpdated = false;
    }
    const platform::Point point = scenePoint(mouse);

    std::shared_ptr<AppNode> hovered;
    for (const auto& [key, group] : *listApp) {
        if (const auto card = cardUnder(*group, point)) {
            group->lastClickedWindow = card;
            for (const auto& c : group->windows) c->emissionAlpha = (c->emissionAlpha + 1) / 2;
            hovered = group;
        } else {
            for (const auto& c : group->windows) c->emissionAlpha = (c->minAlpha + c->emissionAlpha) / 2;
        }
        for (const auto& c : group->windows) {
            const double intensity = c->emissionAlpha * kTopEmission * (c->win->avgLight() + kLightOffset);
            if (const auto material = c->geometry->firstMaterial()) {
                material->emission.intensity = intensity;
                material->transparency = 1 - intensity;
            }
        }
    }

    // A group that reaches its throw-out goal leaves the strip during this walk.
    const Strip groups = *listApp;
    for (const auto& [key, group] : groups)
        if (!clickedOnApp ||
            !platform::sameApplication(group->app->runningApp, clickedOnApp->app->runningApp))
            group->updateOffset(0);

    if (clickedOnApp && hovered &&
        platform::sameApplication(clickedOnApp->app->runningApp, hovered->app->runningApp)) {
        const double delta = sideVertical ? mouse.x - clickStartedHere.x : mouse.y - clickStartedHere.y;
        if (std::abs(delta) > kDragThreshold) draggedClickedApp = true;
        const double sign = sidePair == 1 ? -1 : 1;
        if (delta * sign < 0) {
            const double h = screenHeight();
            hovered->goToOffset =
                std::abs(delta) > Static::OverscreenSize / 2 ? sign * (-Static::OverscreenSize / h) : 0;
            hovered->updateOffset(delta / h);
        }
    }
    if (listApp && curDisplay) layoutApps(true);
}

}  // namespace vantorel
