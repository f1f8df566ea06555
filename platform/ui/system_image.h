#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/ui/view.h"

namespace platform::ui {

// A pictogram from the platform's symbol set, by name, one text line high.
class SystemImage final : public View {
public:
    static constexpr double kSize = 16;
    explicit SystemImage(std::string name) : name(std::move(name)) {}
    const std::string name;
};

inline ViewRef systemImage(std::string name) { return std::make_shared<SystemImage>(std::move(name)); }
inline ViewRef text(std::string t) { return std::make_shared<Text>(std::move(t)); }

}  // namespace platform::ui
