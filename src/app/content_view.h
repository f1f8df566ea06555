#pragma once

#include <cstdint>
#include <memory>

namespace vantorel {

class DisplaysManager;
class StoreView;

// The root view of the program's one window. A value: its copies share one set of state
// cells, so a copy held elsewhere (the display manager's) reads and writes the same state.
class ContentView {
public:
    ContentView() : cells_(std::make_shared<Cells>()) {}

    // The refresh state: setting it true forces one re-render of the root view.
    bool refresh() const { return cells_->refresh; }
    void setRefresh(bool value) {
        cells_->refresh = value;
        if (value) ++cells_->renders;
    }
    // Re-renders forced through refresh so far.
    std::uint64_t renders() const { return cells_->renders; }

    // The status-bar controller; may be absent.
    const std::shared_ptr<StoreView>& store() const { return cells_->store; }
    void setStore(std::shared_ptr<StoreView> store) { cells_->store = std::move(store); }

    // The display manager (ContentView.Displays); may be absent. A back-link: the manager
    // keeps a copy of this view, so this link must not own it.
    std::shared_ptr<DisplaysManager> displays() const { return cells_->displays.lock(); }
    void setDisplays(const std::shared_ptr<DisplaysManager>& manager) { cells_->displays = manager; }

private:
    struct Cells {
        bool refresh = false;
        std::uint64_t renders = 0;
        std::shared_ptr<StoreView> store;
        std::weak_ptr<DisplaysManager> displays;
    };
    std::shared_ptr<Cells> cells_;
};

}  // namespace vantorel
