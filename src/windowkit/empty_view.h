#pragma once

#include <vector>

#include "platform/ui/view.h"

namespace vantorel {

// The content of a placeholder window: one text.
class EmptyView final : public platform::ui::View {
public:
    static constexpr const char* kText = "Empty view";

    std::vector<platform::ui::ViewRef> children() const override;
};

}  // namespace vantorel
