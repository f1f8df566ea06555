#pragma once

// The hosting view's tree of the last render, shared by its render, layout and drawing.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/text/text_layout.h"
#include "platform/ui/hosting_view.h"
#include "platform/ui/style_modifiers.h"

namespace platform::ui {

// A text's layouts, by offered width and height.
using HostingTextLayouts = std::map<std::pair<long long, long long>, std::shared_ptr<const TextLayout>>;

// One place of the tree of the last render, with what its environment gives it and where
// the last layout put it (points from the content's top-left corner, y down).
struct HostingView::Node {
    ViewRef view;
    std::string path;
    std::vector<Node> children;
    TextStyle textStyle;
    Color color = Color::black();
    TextAlignment multiline = TextAlignment::Leading;
    ButtonStyleKind buttonStyle = ButtonStyleKind::Automatic;
    PlatformView* platformView = nullptr;
    Rect rect{};
    // Sizes already answered, by offer; a text's layouts by offered width and height.
    mutable std::map<std::pair<long long, long long>, Size> sizes;
    mutable HostingTextLayouts layouts;
    std::shared_ptr<const TextLayout> placedLayout;
};

// How a stack shares its length: each child's length along the stack, the gap before it.
struct HostingView::StackPlan {
    std::vector<double> lengths;
    std::vector<double> gaps;
    Size size;
};

}  // namespace platform::ui
