/*
 * Reads a view as text: a Text gives its own text, and any other view joins its children's, depth
 * first.
 */
#include "platform/ui/control.h"

namespace platform::ui {

std::string textOf(const View& view) {
    if (const auto* text = dynamic_cast<const Text*>(&view)) return text->text();
    std::string joined;
    for (const auto& child : view.children())
        if (child) joined += textOf(*child);
    return joined;
}

}  // namespace platform::ui
