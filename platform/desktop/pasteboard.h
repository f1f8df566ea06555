#pragma once

#include <optional>
#include <string>

namespace platform {

// The general pasteboard that copy and paste go through.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    // Empties it; what was on it is gone.
    virtual void clearContents() = 0;
    // Puts plain text on it beside whatever is there; false when it is refused.
    virtual bool setString(const std::string& text) = 0;
    // The plain text on it, absent when there is none.
    virtual std::optional<std::string> string() const = 0;
};

}  // namespace platform
