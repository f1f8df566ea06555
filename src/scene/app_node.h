#pragma once

#include <memory>
#include <vector>

#include "platform/scenegraph/node.h"
#include "src/scene/capture_preview.h"
#include "src/windowmodel/app_windows.h"

namespace vantorel {

// One application's place in the strip: its card (or, icon-only, a card made for its icon)
// and a small icon in front of it. Moved across the edge to follow a drag, spring back or
// leave the strip.
class CapturePreview::CaptureView::AppNode : public std::enable_shared_from_this<AppNode> {
public:
    // Marks the rest coordinate as not yet recorded.
    static constexpr double kNoRestCoordinate = -2003.0;

    AppNode(CaptureView& parentView, std::shared_ptr<Display::AppWindows> app, bool asIcon);

    // Builds the icon and, for an icon-only group, its card.
    void createIcon();
    // Lays the cards out for a left or right edge with the size limit (scene units).
    void layoutVertical(double size);
    // The same for a bottom or top edge.
    void layoutHorizontal(double size);
    // Moves the group across the edge: a non-zero drag places it that far from its rest
    // coordinate; 0 eases it half-way toward goToOffset and throws the application out on
    // arrival at a non-zero goal.
    void updateOffset(double drag);

    CaptureView& parentView;
    const std::shared_ptr<Display::AppWindows> app;
    const bool asIcon;
    std::vector<std::shared_ptr<WindowPlane>> windows;
    platform::NodeRef node = platform::Node::make();
    double spacing = 0;
    bool isHorizontal = false;
    double requestedSize = 0;
    double large = 0;
    platform::NodeRef iconNode;
    double goToOffset = 0;
    double defaultOffset = kNoRestCoordinate;
    double curOffset = 0;
    std::shared_ptr<WindowPlane> lastClickedWindow;

private:
    void layout(double size, bool horizontal);
    double& acrossEdge() { return isHorizontal ? node->position.y : node->position.x; }
};

}  // namespace vantorel
