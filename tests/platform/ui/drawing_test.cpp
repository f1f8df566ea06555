// What the hosted views look like, pixel by pixel, on small fixtures: texts in their place,
// style and colour, alignment in stacks, symbols, clip shapes and the text field.

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/imaging/bitmap_context.h"
#include "platform/text/cairo_image.h"
#include "platform/ui/button.h"
#include "platform/ui/color_view.h"
#include "platform/ui/hosting_view.h"
#include "platform/ui/modifiers.h"
#include "platform/ui/stack.h"
#include "platform/ui/state.h"
#include "platform/ui/style_modifiers.h"
#include "platform/ui/symbols.h"
#include "platform/ui/system_image.h"
#include "platform/ui/text_field.h"
#include "tests/support/two_screen_desktop.h"

namespace vantorel::testing {
namespace {

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

// The hosted view drawn into a width x height point bitmap at `scale` pixels a point.
struct Drawn {
    // Renders hosted views to bitmaps and checks their pixels for text placement, colour and
    // centring, alignment in stacks, symbols and their recolouring, clip shapes, font styles and
    // the text field. `draw` hosts a view in a width x height frame, lays it out and draws it into
    // a BitmapContext at `scale` pixels per point. It returns a Drawn that keeps the host, so
    // frames in points can be mapped onto the image. inkBox gives the bounding box of pixels a
    // predicate accepts, optionally within a pixel rectangle, and pixelsOf turns a y-up frame in
    // points into y-down pixels.
    std::shared_ptr<ui::HostingView> host;
    platform::ImageRef image;
    // Pixels per point, used by pixelsOf to map frames.
    double scale;

    // The pixels' bounding box of ink: pixels that pass `inked`, in pixels; empty when none.
    template <class F>
    Rect inkBox(F inked, Rect within = Rect{}) const {
        // The box starts inverted, minimum at the far edge and maximum at -1, so the first inked
        // pixel sets all four, and x1 still at -1 afterwards means no ink.
        int x0 = image->width(), y0 = image->height(), x1 = -1, y1 = -1;
        // An empty `within` searches the whole image; otherwise its bounds are truncated to whole
        // pixels.
        const int ax = within.isEmpty() ? 0 : int(within.minX()),
                  ay = within.isEmpty() ? 0 : int(within.minY());
        const int bx = within.isEmpty() ? image->width() : int(within.maxX());
        const int by = within.isEmpty() ? image->height() : int(within.maxY());
        for (int y = ay; y < by; ++y)
            for (int x = ax; x < bx; ++x)
                if (inked(image->pixel(x, y))) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
        if (x1 < 0) return Rect{};
        // Sizes count both end pixels: ink from x 3 to 5 gives width 3.
        return Rect{double(x0), double(y0), double(x1 - x0 + 1), double(y1 - y0 + 1)};
    }
    // A platform view's frame in the picture's pixels (y down).
    Rect pixelsOf(const Rect& frame) const {
        // y flips against the host's height: a frame from y 0 to 20 in a 30-high host at scale 2
        // covers pixel rows 20 to 60.
        return Rect{frame.minX() * scale, (host->frame.height() - frame.maxY()) * scale,
                    frame.width() * scale, frame.height() * scale};
    }
};

Drawn draw(ui::ViewRef view, double width, double height, double scale = 1) {
    // The image is filled in below, after layout and drawing.
    Drawn d{std::make_shared<ui::HostingView>(std::move(view)), nullptr, scale};
    d.host->frame = Rect{0, 0, width, height};
    d.host->layout();
    const auto context =
        platform::BitmapContext::create(std::int64_t(width * scale), std::int64_t(height * scale));
    d.host->draw(*context, Rect{0, 0, width * scale, height * scale}, scale);
    d.image = context->makeImage();
    return d;
}

bool anyInk(platform::Rgba8 p) { return p.a > 40; }
// Red means red above 1.5 times the larger other channel plus 20, in integer arithmetic: (200, 50,
// 40) passes, since 200 > 75 + 20.
bool redInk(platform::Rgba8 p) { return p.a > 40 && p.r > 3 * std::max(p.g, p.b) / 2 + 20; }

class DrawingTest : public TwoScreenDesktop {};

TEST_F(DrawingTest, ATextIsDrawnInItsPlaceInTheColourItsEnvironmentGives) {
    const auto d =
        draw(ui::environment<ui::ForegroundColorKey>(ui::text("Hello"), Color::rgba(1, 0, 0, 1)), 200, 40);
    const Rect ink = d.inkBox(anyInk);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_EQ(d.inkBox(redInk), ink) << "every inked pixel is red";
    // Centred in the bounds, as the root is.
    EXPECT_NEAR(ink.midX(), 100, 3);
    EXPECT_NEAR(ink.midY(), 20, 4);
}

TEST_F(DrawingTest, ACentredTextHasEqualInkMarginsOnBothSides) {
    struct Case {
        const char* name;
        ui::ViewRef view;
    };
    const std::vector<Case> cases{
        {"a line in a centred column",
         ui::frame(ui::vstack(ui::HorizontalAlignment::Center, {ui::text("Enable sides:")}),
                   ui::Frame::Limits{.width = 290.0})},
        {"a headline in a wide column",
         ui::frame(
             ui::vstack(ui::HorizontalAlignment::Center,
                        {ui::font(ui::text("Or paste this script in your terminal:"), ui::Font::Headline)}),
             ui::Frame::Limits{.width = 400.0})},
    };
    for (const auto& c : cases) {
        const auto d = draw(c.view, 400, 40, 2);
        const Rect ink = d.inkBox(anyInk);
        ASSERT_FALSE(ink.isEmpty()) << c.name;
        EXPECT_NEAR(ink.minX(), d.image->width() - ink.maxX(), 2.0) << c.name;  // within a point
    }
}

TEST_F(DrawingTest, TheLinesOfAWrappedTextAreCentredWhenItsAlignmentSaysSo) {
    // Two lines of different lengths: each line's ink is centred in the column.
    const auto text =
        ui::multilineTextAlignment(ui::text("A rather long first line that wraps here and a short one"),
                                   platform::TextAlignment::Center);
    const auto d = draw(ui::frame(text, ui::Frame::Limits{.width = 200.0}), 200, 80);
    const Rect all = d.inkBox(anyInk);
    ASSERT_GT(all.height(), 20) << "more than one line";
    int lines = 0;
    for (int y = int(all.minY()); y < int(all.maxY());) {
        // One band of ink rows is one line.
        int end = y;
        while (end < int(all.maxY()) && !d.inkBox(anyInk, Rect{0, double(end), 200, 1}).isEmpty()) ++end;
        if (end > y) {
            const Rect line = d.inkBox(anyInk, Rect{0, double(y), 200, double(end - y)});
            // Each line's left margin equals its right to within 1.5 pixels, so the shorter line
            // is centred too, not only the longer.
            EXPECT_NEAR(line.minX(), 200 - line.maxX(), 1.5) << "line " << lines;
            ++lines;
        }
        // end is a blank row or the bottom, so scanning goes on past it.
        y = end + 1;
    }
    EXPECT_GE(lines, 2);
}

// A narrow button under a wide one: at the stack's leading edge, its trailing edge or its
// middle, sized to its label.
TEST_F(DrawingTest, StacksPlaceTheirChildrenByTheirAlignment) {
    for (const auto alignment : {ui::HorizontalAlignment::Leading, ui::HorizontalAlignment::Trailing,
                                 ui::HorizontalAlignment::Center}) {
        const auto wide = std::make_shared<ui::Button>(ui::text("A wider button label"), nullptr);
        const auto button = std::make_shared<ui::Button>(ui::text("Go"), nullptr);
        // The narrow button's frame is compared with the wide one's: the same leading edge, the
        // same trailing edge, or the same middle.
        const auto d = draw(ui::vstack(alignment, {wide, button}), 240, 60);
        const Rect w = d.host->platformViewFor(*wide)->frame;
        const Rect f = d.host->platformViewFor(*button)->frame;
        if (alignment == ui::HorizontalAlignment::Leading) {
            EXPECT_EQ(f.minX(), w.minX());
        } else if (alignment == ui::HorizontalAlignment::Trailing) {
            EXPECT_EQ(f.maxX(), w.maxX()) << "at the trailing edge";
        } else {
            EXPECT_NEAR(f.midX(), w.midX(), 1e-9);
        }
        EXPECT_LT(f.width(), w.width() / 2) << "sized to its label, not stretched";
        // The bezel's pixels stand where its frame is.
        const Rect bezel = d.inkBox(anyInk, d.pixelsOf(f));
        EXPECT_NEAR(bezel.minX(), f.minX(), 1);
        EXPECT_NEAR(bezel.maxX(), f.maxX(), 1);
    }
}

TEST_F(DrawingTest, ASymbolIsDrawnWhereItStandsInTheColourOfItsText) {
    const auto d =
        draw(ui::environment<ui::ForegroundColorKey>(
                 ui::hstack(ui::VerticalAlignment::Center, {ui::systemImage("lock"), ui::text(" Lock")}),
                 Color::rgba(1, 0, 0, 1)),
             100, 30);
    // The symbol's square side comes from the size for the Body style.
    const double side = ui::symbolSizeFor(ui::textStyleFor(ui::Font::Body));
    const Rect all = d.inkBox(anyInk);
    ASSERT_FALSE(all.isEmpty());
    // The symbol takes the first square of the row; its pixels are there, red.
    const Rect square{all.minX(), 0, side, 30};
    const Rect symbol = d.inkBox(redInk, square);
    // Red ink must cover more than a quarter of that square.
    EXPECT_GT(symbol.width() * symbol.height(), side * side / 4);
}

TEST_F(DrawingTest, EverySymbolHasAPictureOfItsOwnAndDrawsIt) {
    const auto symbols = ui::knownSymbols();
    // At least 13 symbols are known.
    ASSERT_GE(symbols.size(), 13u);
    for (const auto& name : symbols) {
        // `own` picks the symbol's fallback picture, otherwise the file symbolFile gives; both
        // must exist and draw.
        for (const bool own : {true, false}) {
            const std::string file = own ? ui::fallbackSymbolFile(name) : ui::symbolFile(name);
            ASSERT_FALSE(file.empty()) << name;
            cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
            cairo_t* cr = cairo_create(surface);
            EXPECT_TRUE(ui::drawSymbolFile(cr, file, Rect{0, 0, 32, 32}, Color::rgba(0, 0, 1, 1))) << file;
            cairo_destroy(cr);
            const auto image = platform::imageFromCairoSurface(surface);
            cairo_surface_destroy(surface);
            int blue = 0, other = 0;
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x) {
                    const auto p = image->pixel(x, y);
                    if (p.a == 0) continue;
                    (p.r == 0 && p.g == 0 ? blue : other) += 1;
                }
            // Drawn in (0, 0, 1), a recoloured pixel has no red or green at any alpha; more than
            // 32 of those and no other visible pixels are required.
            EXPECT_GT(blue, 32) << file;
            EXPECT_EQ(other, 0) << file << ": recoloured to the text's colour";
        }
    }
    // Unknown names, and names that climb out with "..", give no file.
    EXPECT_TRUE(ui::symbolFile("no.such.symbol").empty());
    EXPECT_TRUE(ui::fallbackSymbolFile("../lock").empty());
}

TEST_F(DrawingTest, AClipShapeCutsTheCornersOfWhatIsInside) {
    const auto d = draw(
        ui::clipShape(
            ui::backgroundColor(ui::frame(ui::spacer(), ui::Frame::Limits{.width = 40.0, .height = 40.0}),
                                Color::rgba(1, 0, 0, 1)),
            ui::RoundedRectangle{{10, 10}}),
        40, 40);
    // With corner radii of 10, the corner pixels lie outside the rounded rectangle.
    EXPECT_EQ(d.image->pixel(0, 0).a, 0) << "the corner is clear";
    EXPECT_EQ(d.image->pixel(39, 39).a, 0);
    // The middle keeps the full red, opaque.
    EXPECT_EQ(d.image->pixel(20, 20), (platform::Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(d.image->pixel(0, 20), (platform::Rgba8{255, 0, 0, 255}))
        << "the edge between the corners stays";
}

TEST_F(DrawingTest, HeadlinesAreBoldAndCaptionsSmallerThanBody) {
    const auto ink = [](ui::Font f, const char* t) {
        const auto d = draw(ui::font(ui::text(t), f), 300, 40);
        int n = 0;
        for (int y = 0; y < d.image->height(); ++y)
            for (int x = 0; x < d.image->width(); ++x) n += d.image->pixel(x, y).a;
        return std::make_pair(n, d.inkBox(anyInk));
    };
    const auto body = ink(ui::Font::Body, "Display settings");
    const auto headline = ink(ui::Font::Headline, "Display settings");
    const auto caption = ink(ui::Font::Caption, "Display settings");
    // The bold headline needs more than a fifth more ink than the body text.
    EXPECT_GT(headline.first, body.first * 6 / 5) << "heavier strokes";
    // The caption's ink is under 85% of the body's width and less high.
    EXPECT_LT(caption.second.width(), body.second.width() * 0.85);
    EXPECT_LT(caption.second.height(), body.second.height());
}

// The field draws its text and caret inside its box; a command longer than the field
// scrolls so that its end, where the caret is, is in view.
TEST_F(DrawingTest, TheTextFieldShowsItsTextAndItsCaret) {
    struct Case {
        std::string text;
        bool longerThanField;
    };
    for (const Case& c :
         {Case{"abc", false},
          Case{"osascript -e 'tell application \"System Events\" to make login item at end'", true}}) {
        ui::State<std::string> words{c.text};
        const auto field = std::make_shared<ui::TextField>("Command", words.binding());
        // At scale 2 the 200-point field is 400 pixels wide.
        const auto d = draw(ui::frame(field, ui::Frame::Limits{.width = 200.0}), 200, 30, 2);
        const Rect box = d.pixelsOf(d.host->platformViewFor(*field)->frame);
        // Only opaque near-black pixels count, so lighter pixels drawn in the box are not taken
        // for text.
        const auto dark = [](platform::Rgba8 p) { return p.a > 200 && p.r < 100 && p.g < 100 && p.b < 100; };
        // The search keeps 3 pixels inside the box on every side, so the box's edge pixels are not
        // searched.
        const Rect ink =
            d.inkBox(dark, Rect{box.minX() + 3, box.minY() + 3, box.width() - 6, box.height() - 6});
        ASSERT_FALSE(ink.isEmpty()) << c.text;
        EXPECT_GT(ink.height(), 10) << "text-high ink";
        if (c.longerThanField) {
            // A long text reaches within 12 pixels of the box's left and within 14 of its right,
            // so it is scrolled to show its end.
            EXPECT_LT(ink.minX(), box.minX() + 12) << "the text fills the field";
            EXPECT_GT(ink.maxX(), box.maxX() - 14) << "its end and the caret are in view";
        } else {
            // A short text's ink ends within 60 pixels, 30 points, of the box's start.
            EXPECT_LT(ink.maxX(), box.minX() + 60) << "a short text stays at the start";
        }
    }
}

TEST_F(DrawingTest, APromptShowsWhileTheFieldIsEmpty) {
    ui::State<std::string> empty{""};
    const auto field = std::make_shared<ui::TextField>("Terminal command", empty.binding());
    const auto d = draw(ui::frame(field, ui::Frame::Limits{.width = 200.0}), 200, 30, 2);
    // Grey means opaque, red between 80 and 200, and blue within 20 of red.
    const auto grey = [](platform::Rgba8 p) {
        return p.a > 200 && p.r > 80 && p.r < 200 && std::abs(p.r - p.b) < 20;
    };
    // The prompt's grey ink spans over 100 pixels, 50 points at scale 2, while the bound text is
    // empty.
    EXPECT_GT(d.inkBox(grey).width(), 100) << "the prompt, in grey";
}

}  // namespace
}  // namespace vantorel::testing
