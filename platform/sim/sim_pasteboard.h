#pragma once

#include <optional>
#include <string>

#include "platform/desktop/pasteboard.h"

namespace platform::sim {

// The simulated general pasteboard; it belongs to the desktop, so a restart keeps it.
class SimPasteboard final : public Pasteboard {
public:
    void clearContents() override {
        text_.reset();
        ++changeCount_;
    }
    bool setString(const std::string& text) override {
        text_ = text;
        ++changeCount_;
        return true;
    }
    std::optional<std::string> string() const override { return text_; }
    int changeCount() const { return changeCount_; }

private:
    std::optional<std::string> text_;
    int changeCount_ = 0;
};

}  // namespace platform::sim
