#pragma once

#include <cstdint>
#include <optional>

#include "platform/base/geometry.h"
#include "platform/screencapture/surface.h"

namespace vantorel {

// One captured frame. A value: copies share the surface and the pixel buffer.
struct CapturedFrame {
    // The surface behind the pixel buffer; always present in frames the engine builds.
    platform::SurfaceRef surface;
    platform::Rect contentRect;
    double contentScale = 0;
    double scaleFactor = 0;
    // The sample's image buffer; always present in frames the engine builds.
    platform::PixelBufferRef pixelBuffer;
    // Absent when the engine builds the frame; the recorder stamps the copy it keeps.
    std::optional<std::uint32_t> displayID;
    // Seconds since 1970 at which the engine built the frame.
    double captureTime = 0;
};

}  // namespace vantorel
