#include "src/capture/frame_changes.h"

#include <iterator>

namespace vantorel {

namespace {

// Frames remembered: more than a second of them at the highest rate.
constexpr std::size_t kNotes = 64;

}  // namespace

void FrameChanges::note(const platform::ImageRef& frame) {
    const platform::FrameChange* change = frame ? frame->change() : nullptr;
    if (!change) {
        notes_.clear();
        return;
    }
    notes_.push_back(Note{change->frame, change->previous, change->areas});
    if (notes_.size() > kNotes) notes_.pop_front();
}

std::optional<std::vector<platform::PixelBox>> FrameChanges::changedSince(std::uint64_t frame) const {
    std::vector<platform::PixelBox> boxes;
    for (auto it = notes_.rbegin(); it != notes_.rend(); ++it) {
        if (it->number == frame) return boxes;
        // Each frame must have been made from the one noted before it.
        const auto older = std::next(it);
        if (it->previous == 0 || older == notes_.rend() || older->number != it->previous) return std::nullopt;
        boxes.insert(boxes.end(), it->areas.begin(), it->areas.end());
    }
    return std::nullopt;
}

}  // namespace vantorel
