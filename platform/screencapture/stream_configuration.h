#pragma once

#include <cstdint>

namespace platform {

// A time as a fraction: value / timescale seconds (1 / 25 is a 25th of a second).
struct TimeValue {
    std::int64_t value = 0;
    std::int32_t timescale = 1;

    double seconds() const { return timescale > 0 ? static_cast<double>(value) / timescale : 0.0; }
    friend bool operator==(const TimeValue&, const TimeValue&) = default;
};

// How a stream delivers its frames. Every field starts at the platform's default.
struct StreamConfiguration {
    static constexpr int kDefaultWidth = 1920;
    static constexpr int kDefaultHeight = 1080;

    // Size of the delivered image buffers, in pixels.
    int width = kDefaultWidth;
    int height = kDefaultHeight;
    // The shortest time between two samples; a zero time means as often as the display
    // refreshes (60 per second here).
    TimeValue minimumFrameInterval{0, 1};
    // How many samples the stream keeps in flight before it skips frames.
    int queueDepth = 8;
    bool showsCursor = true;

    friend bool operator==(const StreamConfiguration&, const StreamConfiguration&) = default;
};

}  // namespace platform
