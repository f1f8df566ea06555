#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/x11/capture/x11_stream.h"

namespace {

using platform::PixelBox;
using platform::x11::PixelRect;
using platform::x11::X11Stream;

using Boxes = std::vector<PixelBox>;

// Which parts of a frame the drawn boxes of the root reach, for a monitor at (100, 50) of
// 400 x 200 pixels, in a frame of its own size or of half of it.
TEST(X11StreamPartsTest, DrawnBoxesOfTheRootBecomeTheFramesParts) {
    const PixelRect monitor{100, 50, 400, 200};
    struct Case {
        const char* what;
        Boxes changes;
        int width, height;
        std::optional<Boxes> parts;
    };
    const Case cases[] = {
        {"nothing drawn", {}, 400, 200, Boxes{}},
        {"a box within the monitor, moved to its corner",
         {{110, 60, 130, 70}},
         400,
         200,
         Boxes{{10, 10, 30, 20}}},
        {"a box beside the monitor reaches nothing", {{0, 0, 90, 40}}, 400, 200, Boxes{}},
        {"a box across its edge is cut there", {{80, 40, 120, 60}}, 400, 200, Boxes{{0, 0, 20, 10}}},
        {"overlapping boxes become one",
         {{110, 60, 130, 70}, {120, 65, 150, 80}},
         400,
         200,
         Boxes{{10, 10, 50, 30}}},
        {"boxes apart stay apart",
         {{110, 60, 130, 70}, {300, 150, 310, 160}},
         400,
         200,
         Boxes{{10, 10, 30, 20}, {200, 100, 210, 110}}},
        {"a scaled frame takes a pixel more on each side",
         {{110, 60, 130, 70}},
         200,
         100,
         Boxes{{4, 4, 16, 11}}},
        {"most of the monitor: the whole frame", {{100, 50, 400, 200}}, 400, 200, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(X11Stream::frameParts(c.changes, monitor, c.width, c.height), c.parts);
    }
}

// Composed in place, a frame's parts cost no more than the whole frame: most of it is made
// in parts all the same (and says so), but many boxes are still one whole frame.
TEST(X11StreamPartsTest, ComposedInPlaceMostOfTheFrameIsStillMadeInParts) {
    const PixelRect monitor{100, 50, 400, 200};
    EXPECT_EQ(X11Stream::frameParts({{100, 50, 400, 200}}, monitor, 400, 200, true),
              (Boxes{{0, 0, 300, 150}}));
    EXPECT_EQ(X11Stream::frameParts({{0, 0, 1000, 1000}}, monitor, 200, 100, true),
              (Boxes{{0, 0, 200, 100}}));
    Boxes many;
    for (int i = 0; i < 40; ++i) many.push_back(PixelBox{100 + 10 * i, 50, 105 + 10 * i, 55});
    EXPECT_EQ(X11Stream::frameParts(many, monitor, 400, 200, true), std::nullopt);
}

TEST(X11StreamPartsTest, ManySmallBoxesAreOneWholeFrame) {
    Boxes changes;
    for (int i = 0; i < 40; ++i) changes.push_back(PixelBox{100 + 10 * i, 50, 105 + 10 * i, 55});
    EXPECT_EQ(X11Stream::frameParts(changes, PixelRect{100, 50, 400, 200}, 400, 200), std::nullopt);
}

}  // namespace
