#pragma once

#include <vector>

#include "platform/desktop/cursors.h"

namespace platform::sim {

// The simulated cursor stack, starting with the arrow.
class SimCursors final : public Cursors {
public:
    void push(Kind kind) override { stack_.push_back(kind); }
    void pop() override {
        if (stack_.size() > 1) stack_.pop_back();
    }
    Kind current() const override { return stack_.back(); }
    std::size_t depth() const { return stack_.size(); }

private:
    std::vector<Kind> stack_{Kind::Arrow};
};

}  // namespace platform::sim
