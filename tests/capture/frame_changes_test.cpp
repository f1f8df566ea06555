/*
 * Checks how FrameChanges keeps the boxes each noted frame changed since the frame it was made
 * from. For an earlier frame number it answers with the boxes changed since then, or with nothing
 * when the chain of frames back to it is not known.
 */
#include "src/capture/frame_changes.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace vantorel {
namespace {

using platform::FrameChange;
using platform::PixelBox;
using Boxes = std::vector<PixelBox>;

platform::ImageRef frame(std::uint64_t number, std::uint64_t previous, Boxes areas) {
    return platform::Image::solid(8, 8, platform::Rgba8{0, 0, 0, 255})
        ->withChange(std::make_shared<FrameChange>(FrameChange{number, previous, std::move(areas)}));
}

// Frames 10 (whole), 11 and 12 made each from the one before, then what is known since each.
TEST(FrameChangesTest, TheBoxesSinceAFrameAreThoseOfTheFramesMadeFromItOneAfterTheOther) {
    FrameChanges changes;
    changes.note(frame(10, 0, {}));
    changes.note(frame(11, 10, {{0, 0, 2, 2}}));
    changes.note(frame(12, 11, {{4, 4, 6, 6}}));
    struct Case {
        std::uint64_t since;
        std::optional<Boxes> boxes;
    };
    for (const Case& c : {Case{12, Boxes{}}, Case{11, Boxes{{4, 4, 6, 6}}},
                          Case{10, Boxes{{4, 4, 6, 6}, {0, 0, 2, 2}}}, Case{9, std::nullopt}}) {
        SCOPED_TRACE(c.since);
        EXPECT_EQ(changes.changedSince(c.since), c.boxes);
    }
}

TEST(FrameChangesTest, AFrameMadeFromAnotherOrTellingNothingBreaksTheChain) {
    FrameChanges changes;
    changes.note(frame(10, 0, {}));
    changes.note(frame(12, 11, {{0, 0, 2, 2}}));  // made from a frame that was never noted
    EXPECT_EQ(changes.changedSince(10), std::nullopt);
    // Frame 12 still answers for itself, with no boxes. The image noted after it carries no change
    // record and leaves 12 unknown too.
    EXPECT_EQ(changes.changedSince(12), Boxes{});
    changes.note(platform::Image::solid(8, 8, platform::Rgba8{0, 0, 0, 255}));
    EXPECT_EQ(changes.changedSince(12), std::nullopt);
}

}  // namespace
}  // namespace vantorel
