#pragma once

#include <string>
#include <vector>

#include "platform/sim/sim_desktop.h"

namespace vantorel::testing_support {

// The lines the program printed on `desktop` so far that start with `prefix`, in order.
inline std::vector<std::string> linesStartingWith(const platform::sim::SimDesktop& desktop,
                                                  const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& line : desktop.lines())
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
}

}  // namespace vantorel::testing_support
