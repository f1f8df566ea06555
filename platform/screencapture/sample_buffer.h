#pragma once

#include <memory>
#include <optional>

#include "platform/base/geometry.h"
#include "platform/base/value.h"
#include "platform/screencapture/surface.h"

namespace platform {

// What a screen sample says about its frame. Complete: the frame holds new content. Idle:
// nothing changed since the last sample, no new image. Blank, suspended, started and
// stopped describe the stream rather than content.
enum class FrameStatus : std::int64_t {
    Complete = 0,
    Idle = 1,
    Blank = 2,
    Suspended = 3,
    Started = 4,
    Stopped = 5
};

// Keys of a sample's frame-information dictionary (its first attachment dictionary).
namespace frame_info {
inline constexpr const char* kStatus = "FrameInfo.status";              // integer, a FrameStatus
inline constexpr const char* kContentRect = "FrameInfo.contentRect";    // rectangle dictionary
inline constexpr const char* kContentScale = "FrameInfo.contentScale";  // double
inline constexpr const char* kScaleFactor = "FrameInfo.scaleFactor";    // double
inline constexpr const char* kDisplayTime = "FrameInfo.displayTime";    // double, seconds since 1970
}  // namespace frame_info

// A rectangle as a dictionary: "X", "Y", "Width", "Height", each a number.
Dictionary rectDictionary(const Rect& r);
// The rectangle a dictionary describes; absent unless all four entries are numbers.
std::optional<Rect> rectFromDictionary(const Value& v);

// One sample of a stream: its image buffer (may be absent) and its attachments, a list of
// dictionaries (may be absent). An invalid sample carries nothing usable.
struct SampleBuffer {
    bool valid = true;
    PixelBufferRef imageBuffer;
    std::optional<List> attachments;

    bool isValid() const { return valid; }
};

using SampleBufferRef = std::shared_ptr<const SampleBuffer>;

}  // namespace platform
