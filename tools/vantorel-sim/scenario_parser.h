#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/vantorel-sim/scenario.h"

namespace vantorel::sim {

struct ParseResult {
    std::optional<Scenario> scenario;
    // One message per malformed line, "FILE:LINE: ...", in line order.
    std::vector<std::string> errors;
};

// Parses a whole scenario. Besides the form of each statement it checks what can be known
// before running: time order, the ids of screens, applications and windows (followed
// through the statements in the order they will run), Space numbers and dump fields.
// Relative picture paths are taken from `baseDirectory`.
ParseResult parseScenario(std::string_view text, const std::string& fileName,
                          const std::string& baseDirectory);

}  // namespace vantorel::sim
