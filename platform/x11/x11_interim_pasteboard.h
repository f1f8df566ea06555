#pragma once

#include <optional>
#include <string>

#include "platform/desktop/pasteboard.h"

namespace platform::x11 {

// A pasteboard inside this process only, until the CLIPBOARD selection serves it.
class InterimPasteboard final : public Pasteboard {
public:
    void clearContents() override { text_.reset(); }
    bool setString(const std::string& text) override {
        text_ = text;
        return true;
    }
    std::optional<std::string> string() const override { return text_; }

private:
    std::optional<std::string> text_;
};

}  // namespace platform::x11
