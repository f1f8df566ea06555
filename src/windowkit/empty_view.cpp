/*
 * Builds the placeholder content: a single text view showing kText.
 */
#include "src/windowkit/empty_view.h"

#include <memory>

namespace vantorel {

std::vector<platform::ui::ViewRef> EmptyView::children() const {
    return {std::make_shared<platform::ui::Text>(kText)};
}

}  // namespace vantorel
