/*
 * Builds one application's group in the preview scene and moves it across the edge. layout records
 * the edge and the size limit, rebuilds the icon through createIcon, then sizes every card from
 * its window's last rectangle in units of the screen height, keeping the largest extent along the
 * edge in spacing. updateOffset eases the group toward goToOffset and hands it to the view for
 * removal once it reaches a non-zero goal.
 */
#include "src/scene/app_node.h"

#include <algorithm>
#include <cmath>

#include "platform/base/output.h"
#include "platform/scenegraph/plane.h"
#include "src/scene/window_plane.h"
#include "src/windowmodel/app_window.h"

namespace vantorel {

namespace {

constexpr double kIconSide = 96;
constexpr double kIconTransparency = 0.8;
constexpr double kIconDepth = 0.002;
// A card is its window's extent across the edge divided by this, up to the size limit.
constexpr double kCardShrink = 2.5;

}  // namespace

CapturePreview::CaptureView::AppNode::AppNode(CaptureView& view, std::shared_ptr<Display::AppWindows> record,
                                              bool icon)
    : parentView(view), app(std::move(record)), asIcon(icon) {}

void CapturePreview::CaptureView::AppNode::createIcon() {
    // Sizes are in screen heights: a 96-point icon on a 1080-point screen is about 0.089 units.
    const double s = kIconSide / parentView.screenHeight();
    auto plane = std::make_shared<platform::Plane>(s, s);
    auto planeNode = platform::Node::make(plane);
    const auto icon = app->runningApp->icon();
    if (const auto material = plane->firstMaterial()) {
        if (icon)
            material->diffuse.contents = std::const_pointer_cast<platform::Image>(icon);
        else
            material->diffuse.contents = std::monostate{};
        material->transparency = kIconTransparency;
    }
    // The old icon is removed first, so repeated layouts keep a single icon.
    if (iconNode) iconNode->removeFromParentNode();
    iconNode = platform::Node::make();
    iconNode->position = {0, 0, kIconDepth};
    (isHorizontal ? iconNode->position.y : iconNode->position.x) = requestedSize / 2;
    iconNode->addChildNode(planeNode);
    node->addChildNode(iconNode);

    // The icon card is added only once, while the group still has no cards.
    if (asIcon && icon && windows.empty()) {
        auto card = std::make_shared<WindowPlane>(shared_from_this(),
                                                  Display::AppWindows::Window::makeIconCard(app), parentView);
        windows.push_back(card);
        node->addChildNode(card->node);
    }
}

void CapturePreview::CaptureView::AppNode::layoutVertical(double size) { layout(size, false); }

void CapturePreview::CaptureView::AppNode::layoutHorizontal(double size) { layout(size, true); }

void CapturePreview::CaptureView::AppNode::layout(double size, bool horizontal) {
    isHorizontal = horizontal;
    requestedSize = size;
    createIcon();
    spacing = 0;
    const double h = parentView.screenHeight();
    for (const auto& card : windows) {
        const auto& rect = card->win->lastRect;
        if (!rect) continue;
        // The depth across the edge, capped by the limit; the other side keeps the window's
        // proportions (icon cards are square).
        double depth = (horizontal ? rect->height() : rect->width()) / h / kCardShrink;
        // The negated test also catches NaN: with a zero screen height the depth is infinite or
        // NaN and falls back to size.
        if (!(depth < size)) depth = size;
        large = depth;
        auto& plane = *card->geometry;
        if (horizontal) {
            // Example: a 540-point-high window on a 1080-point screen gives 0.5 / 2.5 = 0.2,
            // capped at a size of 0.15; a ratio of 1.6 then makes the card 0.24 wide.
            plane.width = asIcon ? depth : depth * card->win->widthHeightRatio;
            plane.height = depth;
            spacing = std::max(spacing, plane.width);
        } else {
            plane.width = depth;
            plane.height = asIcon ? depth : depth / card->win->widthHeightRatio;
            spacing = std::max(spacing, plane.height);
        }
        card->updatePreview();
        // Every card sits at the same spot, half the size limit out on the axis across the edge.
        card->node->position =
            horizontal ? platform::Vector3{0, size / 2, 0} : platform::Vector3{size / 2, 0, 0};
        card->updateTitle();
    }
}

void CapturePreview::CaptureView::AppNode::updateOffset(double drag) {
    // The first call only records where the group rests across the edge, unless it also carries a
    // drag.
    if (defaultOffset == kNoRestCoordinate) {
        defaultOffset = acrossEdge();
        if (drag == 0) return;
    }
    if (drag != 0) {
        curOffset = drag;
    } else {
        // Halves the gap on each call: from 0 toward 0.4 it goes 0.2, 0.3, 0.35, and snaps once
        // within one pixel.
        curOffset = (goToOffset + curOffset) / 2;
        if (std::abs(curOffset - goToOffset) < parentView.onePixel) {
            curOffset = goToOffset;
            if (goToOffset != 0) {
                platform::printLine("pls delete me");
                acrossEdge() = defaultOffset + curOffset;
                // The view may drop its last hold on this group.
                const auto self = shared_from_this();
                parentView.removeApp(self, true);
                return;
            }
        }
    }
    acrossEdge() = defaultOffset + curOffset;
}

}  // namespace vantorel
