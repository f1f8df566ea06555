#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/geometry.h"

namespace platform {

// A display that can be captured. Width and height are in points; frame is the display's
// frame in global points when the query ran.
struct ShareableDisplay {
    std::uint32_t displayID = 0;
    int width = 0;
    int height = 0;
    Rect frame{};
    friend bool operator==(const ShareableDisplay&, const ShareableDisplay&) = default;
};

// A running application that can be included in or left out of a capture. The bundle
// identifier is empty for an application without one.
struct ShareableApplication {
    std::string bundleIdentifier;
    std::string applicationName;
    std::int32_t processID = 0;
    friend bool operator==(const ShareableApplication&, const ShareableApplication&) = default;
};

// The answer of a shareable-content query.
struct ShareableContent {
    std::vector<ShareableDisplay> displays;
    std::vector<ShareableApplication> applications;
};

}  // namespace platform
