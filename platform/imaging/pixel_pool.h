#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/imaging/image.h"

namespace platform {

// Pixel buffers of one producer of frame after frame (a renderer, a capture stream), used
// again once no image made on them is held any more, so that each frame does not map new
// pages (which the system zeroes first). It keeps at most `kept` buffers: when all of them
// are still held, a new one takes the place of the oldest, which goes with its last image.
// One thread at a time takes from it; the images may be let go on any thread.
class PixelPool {
public:
    explicit PixelPool(std::size_t kept) : kept_(kept) {}

    struct Buffer {
        PixelStorage storage;           // empty when memory ran out
        std::uint8_t* bytes = nullptr;  // the same bytes, to write: nobody else holds them
        bool reused = false;            // holds an earlier frame of the same size; else uninitialised
    };
    // `size` bytes that no image holds.
    Buffer take(std::size_t size);
    // Whether take(size) now would need a buffer beyond the ones kept, all of which images
    // still hold.
    bool allHeld(std::size_t size) const;
    // The buffers allocated so far.
    int buffersAllocated() const { return allocated_; }

private:
    std::size_t kept_;
    int allocated_ = 0;
    std::vector<PixelStorage> buffers_;
};

}  // namespace platform
