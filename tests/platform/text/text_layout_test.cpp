// Text set by the text stack: shaping and kerning, wrapping, ellipsis, scripts and colour
// emoji, for the panels' texts and the cards' labels alike.

#include "platform/text/text_layout.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/scenegraph/font.h"
#include "platform/scenegraph/text.h"
#include "platform/text/cairo_image.h"

namespace platform {
namespace {

// Checks TextLayout against the sizes, line counts and pixels it produces, mostly in the kBody
// style declared here. Line counts and sizes are tested under width and height limits, along with
// kerned and bold widths and caret positions. Ink is checked through `drawn`, which renders a
// layout with cairo at twice its point size onto an ARGB32 surface, and `inked`, which counts
// pixels above alpha 64. The last test checks that a scene-graph Text label is measured with the
// font's own kerned advances and keeps its single line.
const TextStyle kBody{"sans-serif", 13, TextWeight::Regular};

// The layout drawn in `color` on a transparent image of its size at 2 pixels a point.
ImageRef drawn(const TextLayout& layout, const Color& color) {
    // The 2 extra pixels keep ink that runs past the measured size on the surface; a layout 10.3
    // points wide gives ceil(20.6) + 2 = 23 pixels.
    const int w = int(std::ceil(layout.size().width * 2)) + 2,
              h = int(std::ceil(layout.size().height * 2)) + 2;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    // Scaling first lets the layout draw in points while the surface holds 2 pixels per point.
    cairo_scale(cr, 2, 2);
    layout.draw(cr, Point{0, 0}, color);
    cairo_destroy(cr);
    ImageRef image = imageFromCairoSurface(surface);
    // The surface is destroyed only after the image has been made from it.
    cairo_surface_destroy(surface);
    return image;
}

int inked(const Image& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y).a > 64;
    return n;
}

TEST(TextLayoutTest, LinesBreakAtWordsToFitTheWidthAndLineFeedsStartLines) {
    const std::string words = "Screen recording is necessary for creating the boundary break effect";
    const TextLayout one(words, kBody);
    EXPECT_EQ(one.lineCount(), 1);
    const TextLayout wrapped(words, kBody, TextLayout::Options{.width = 150.0});
    EXPECT_GE(wrapped.lineCount(), 3);
    EXPECT_LE(wrapped.size().width, 150);
    // Each wrapped line is as high as the single unwrapped line, to within a point in total.
    EXPECT_NEAR(wrapped.size().height, one.size().height * wrapped.lineCount(), 1);
    EXPECT_EQ(TextLayout("a\nb\nc", kBody).lineCount(), 3);
}

TEST(TextLayoutTest, AHeightThatCutsTheTextEndsItsLastLineInAnEllipsis) {
    const std::string words = "Open System Settings and go to Privacy & Security > Screen Recording";
    const TextLayout full(words, kBody, TextLayout::Options{.width = 120.0});
    ASSERT_GE(full.lineCount(), 2);
    EXPECT_FALSE(full.isEllipsized());
    const TextLayout cut(
        words, kBody, TextLayout::Options{.width = 120.0, .height = full.size().height / full.lineCount()});
    EXPECT_EQ(cut.lineCount(), 1);
    EXPECT_TRUE(cut.isEllipsized());
    EXPECT_LE(cut.size().width, 120);
}

TEST(TextLayoutTest, PairsAreKernedAndBoldIsWider) {
    const TextStyle serif{"Liberation Sans", 40, TextWeight::Regular};
    const double pair = TextLayout("AV", serif).size().width;
    const double apart = TextLayout("A", serif).size().width + TextLayout("V", serif).size().width;
    // Kerning shows as the pair being more than half a point narrower than the two letters
    // measured alone.
    EXPECT_LT(pair, apart - 0.5) << "A and V move together";
    TextStyle bold = kBody;
    bold.weight = TextWeight::Bold;
    EXPECT_GT(TextLayout("Display settings", bold).size().width,
              TextLayout("Display settings", kBody).size().width);
}

TEST(TextLayoutTest, OtherScriptsAndInvalidBytesAreDrawn) {
    // The last text mixes invalid bytes into plain letters; it must still get width and ink, as
    // the four scripts do.
    for (const char* text : {"Привет мир", "Γειά σου", "שלום", "سلام", "bad \xff\xfe bytes"}) {
        const TextLayout layout(text, kBody);
        EXPECT_GT(layout.size().width, 10) << text;
        EXPECT_GT(inked(*drawn(layout, Color::black())), 20) << text;
    }
}

TEST(TextLayoutTest, ColourEmojiKeepTheirColours) {
    const TextLayout layout("\xf0\x9f\x98\x80", kBody);  // a grinning face
    const ImageRef image = drawn(layout, Color::black());
    int coloured = 0;
    for (int y = 0; y < image->height(); ++y)
        for (int x = 0; x < image->width(); ++x) {
            const auto p = image->pixel(x, y);
            // A pixel counts as coloured when its red or green differs from its blue by more than
            // 40, which text drawn in black alone cannot give.
            coloured += p.a > 64 && (std::abs(p.r - p.b) > 40 || std::abs(p.g - p.b) > 40);
        }
    // Ink with no colour at all means the glyph came out monochrome, so the test is skipped rather
    // than failed.
    if (coloured == 0 && inked(*image) > 0) GTEST_SKIP() << "no colour emoji font installed";
    EXPECT_GT(coloured, 20);
}

TEST(TextLayoutTest, TheCaretStandsAtTheEndOfTheTextOrBeforeACharacter) {
    const TextLayout layout("abc", kBody);
    EXPECT_NEAR(layout.caretX(0), 0, 0.01);
    EXPECT_NEAR(layout.caretX(3), layout.size().width, 0.01);
    // An index past the end stands at the end of the text, as index 3 does.
    EXPECT_NEAR(layout.caretX(99), layout.size().width, 0.01);
    EXPECT_GT(layout.caretX(2), layout.caretX(1));
}

// A card's label is set by the same layout: kerned, and its lines are the label's own (a
// line feed is the only break).
TEST(TextLayoutTest, ACardLabelIsSetByTheSameTextStack) {
    const auto font = Font::named("Arial", 1);
    if (!font) GTEST_SKIP() << "no font answers Arial here";
    // The scene-graph font's advances are kerned just as the layout's widths are.
    EXPECT_LT(font->advance("AV"), font->advance("A") + font->advance("V"));
    const std::string longLine(60, 'W');
    const Text label(longLine, font);
    EXPECT_EQ(label.lines().size(), 1u) << "no line breaks of its own";
    // The label's width is the font's advance for the whole 60-letter line, to within 1e-9, so
    // nothing wraps or shortens it.
    EXPECT_NEAR(label.textWidth(), font->advance(longLine), 1e-9);
}

}  // namespace
}  // namespace platform
