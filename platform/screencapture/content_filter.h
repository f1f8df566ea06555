#pragma once

#include <vector>

#include "platform/screencapture/shareable_content.h"

namespace platform {

// What a stream captures: one display, without the windows of the excluded applications.
// Windows excepted from the exclusion would be listed by id.
struct ContentFilter {
    ShareableDisplay display;
    std::vector<ShareableApplication> excludedApplications;
    std::vector<std::uint32_t> exceptingWindows;
};

}  // namespace platform
