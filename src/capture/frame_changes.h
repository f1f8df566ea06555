#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "platform/imaging/image.h"

namespace vantorel {

// What the latest captured frames told of how each differs from the one before
// (platform::FrameChange), so that a part of the screen can be known unchanged since an
// earlier frame without comparing pictures.
class FrameChanges {
public:
    // Notes the next frame of the stream; one that tells nothing breaks the chain.
    void note(const platform::ImageRef& frame);
    // The boxes of the last frame noted (pixels from its top-left corner) that changed after
    // the frame numbered `frame`; absent when that is not known (the frame is not among the
    // latest, or a frame since told nothing or was made from another).
    std::optional<std::vector<platform::PixelBox>> changedSince(std::uint64_t frame) const;

private:
    struct Note {
        std::uint64_t number = 0;
        std::uint64_t previous = 0;
        std::vector<platform::PixelBox> areas;
    };
    std::deque<Note> notes_;  // oldest first
};

}  // namespace vantorel
