#pragma once

#include <cstdint>

namespace vantorel {

// A display as the capture system offers it: the shareable display that a capture stream
// is started on. It belongs to a screen when its displayID equals the screen's display id.
struct CaptureDisplay {
    std::uint32_t displayID = 0;
    friend bool operator==(const CaptureDisplay&, const CaptureDisplay&) = default;
};

}  // namespace vantorel
