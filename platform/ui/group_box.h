#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "platform/ui/view.h"

namespace platform::ui {

// A box around its content with a label above it.
class GroupBox final : public View {
public:
    // The room around the content inside the box, and between the label and the box.
    static constexpr double kInset = 6;
    static constexpr double kLabelGap = 3;

    GroupBox(ViewRef label, ViewRef content) : label_(std::move(label)), content_(std::move(content)) {}
    std::vector<ViewRef> children() const override { return {label_, content_}; }

private:
    ViewRef label_;
    ViewRef content_;
};

inline ViewRef groupBox(ViewRef label, ViewRef content) {
    return std::make_shared<GroupBox>(std::move(label), std::move(content));
}

}  // namespace platform::ui
