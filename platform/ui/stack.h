#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "platform/ui/modifiers.h"
#include "platform/ui/view.h"

namespace platform::ui {

enum class HorizontalAlignment { Leading, Center, Trailing };

// Views stacked top to bottom. An absent child (null) shows nothing but keeps its place,
// so the children after it keep their identity whether or not it is there.
class VStack final : public View {
public:
    VStack(HorizontalAlignment alignment, std::vector<ViewRef> content)
        : alignment(alignment), content_(std::move(content)) {}
    std::vector<ViewRef> children() const override { return content_; }
    const HorizontalAlignment alignment;

private:
    std::vector<ViewRef> content_;
};

inline ViewRef vstack(HorizontalAlignment alignment, std::vector<ViewRef> content) {
    return std::make_shared<VStack>(alignment, std::move(content));
}

}  // namespace platform::ui
