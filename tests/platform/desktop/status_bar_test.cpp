/*
 * Checks that StatusBar calls its subclass hooks: didAddItem when statusItem creates an item, and
 * willRemoveItem when the caller's handle to an item is released, after which items() no longer
 * lists it.
 */
#include "platform/desktop/status_bar.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using platform::StatusBar;
using platform::StatusItem;
using platform::StatusItemRef;

// A bar that notes what its hooks were told.
class RecordingBar final : public StatusBar {
public:
    // The hooks write to this class's vectors, so observing stops here, before those members are
    // destroyed.
    ~RecordingBar() override { stopObservingItems(); }
    std::vector<const StatusItem*> added;
    std::vector<const StatusItem*> removed;

protected:
    void didAddItem(const StatusItemRef& item) override { added.push_back(item.get()); }
    void willRemoveItem(StatusItem& item) override { removed.push_back(&item); }
};

TEST(StatusBarTest, TellsOfItemsMadeAndLetGo) {
    RecordingBar bar;
    auto first = bar.statusItem(StatusItem::kSquareLength);
    const auto second = bar.statusItem(StatusItem::kVariableLength);
    EXPECT_EQ(bar.added, (std::vector<const StatusItem*>{first.get(), second.get()}));
    EXPECT_TRUE(bar.removed.empty());

    const StatusItem* gone = first.get();
    // Releasing the handle to first removes it: willRemoveItem sees it, and items() keeps only
    // second.
    first.reset();
    EXPECT_EQ(bar.removed, (std::vector<const StatusItem*>{gone}));
    ASSERT_EQ(bar.items().size(), 1u);
    EXPECT_EQ(bar.items()[0], second);
}

}  // namespace
