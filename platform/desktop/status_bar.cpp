#include "platform/desktop/status_bar.h"

#include <algorithm>

namespace platform {

StatusItemRef StatusBar::statusItem(double length) {
    auto item = std::make_shared<StatusItem>(length);
    std::erase_if(items_, [](const auto& w) { return w.expired(); });
    items_.push_back(item);
    return item;
}

std::vector<StatusItemRef> StatusBar::items() const {
    std::vector<StatusItemRef> out;
    for (const auto& w : items_)
        if (auto item = w.lock()) out.push_back(std::move(item));
    return out;
}

}  // namespace platform
