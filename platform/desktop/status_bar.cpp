/*
 * Makes status items whose deleter tells the bar they are going, and answers an item's frame
 * queries through the bar's shared self pointer, which is null or expired once the bar stops
 * observing or is gone.
 */
#include "platform/desktop/status_bar.h"

#include <algorithm>

namespace platform {

StatusItemRef StatusBar::statusItem(double length) {
    const std::weak_ptr<StatusBar*> link = self_;
    // The deleter keeps only a weak link, so an item that outlives its bar is freed without
    // calling into it.
    StatusItemRef item(new StatusItem(length), [link](StatusItem* gone) {
        if (const auto bar = link.lock(); bar && *bar) (*bar)->willRemoveItem(*gone);
        delete gone;
    });
    item->bar_ = link;
    // Expired entries are pruned on each new item, so the list holds no dead entries older than
    // the last new item.
    std::erase_if(items_, [](const auto& w) { return w.expired(); });
    items_.push_back(item);
    didAddItem(item);
    return item;
}

std::optional<Rect> StatusItem::buttonFrame() const {
    if (const auto bar = bar_.lock(); bar && *bar) return (*bar)->buttonFrame(*this);
    return std::nullopt;
}

std::optional<Rect> StatusItem::barFrame() const {
    if (const auto bar = bar_.lock(); bar && *bar) return (*bar)->barFrame(*this);
    return std::nullopt;
}

std::vector<StatusItemRef> StatusBar::items() const {
    std::vector<StatusItemRef> out;
    for (const auto& w : items_)
        if (auto item = w.lock()) out.push_back(std::move(item));
    return out;
}

}  // namespace platform
