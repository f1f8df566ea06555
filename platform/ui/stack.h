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

enum class VerticalAlignment { Top, Center, Bottom };

// Views side by side, leading to trailing; an absent child keeps its place as in VStack.
class HStack final : public View {
public:
    HStack(VerticalAlignment alignment, std::vector<ViewRef> content)
        : alignment(alignment), content_(std::move(content)) {}
    std::vector<ViewRef> children() const override { return content_; }
    const VerticalAlignment alignment;

private:
    std::vector<ViewRef> content_;
};

// Flexible room in a stack: it takes a share of what its siblings leave, never less than
// its minimum length.
class Spacer final : public View {
public:
    explicit Spacer(double minLength = 0) : minLength(minLength) {}
    const double minLength;
};

inline ViewRef vstack(HorizontalAlignment alignment, std::vector<ViewRef> content) {
    return std::make_shared<VStack>(alignment, std::move(content));
}

inline ViewRef hstack(VerticalAlignment alignment, std::vector<ViewRef> content) {
    return std::make_shared<HStack>(alignment, std::move(content));
}
inline ViewRef spacer(double minLength = 0) { return std::make_shared<Spacer>(minLength); }

}  // namespace platform::ui
