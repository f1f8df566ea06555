// Pictures passing between cairo and the program's images, which share one pixel layout: what
// cairo draws in a colour reads as that colour, and an image cairo draws from shows in its own.

#include "platform/text/cairo_image.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/desktop/color.h"
#include "platform/text/text_layout.h"

namespace platform {
namespace {

struct ColourCase {
    const char* name;
    double r, g, b, a;    // straight, as cairo is told
    Rgba8 premultiplied;  // what the image holds
};

const ColourCase kColours[] = {
    {"red", 1, 0, 0, 1, {255, 0, 0, 255}},
    {"green", 0, 1, 0, 1, {0, 255, 0, 255}},
    {"blue", 0, 0, 1, 1, {0, 0, 255, 255}},
    {"orange", 1, 0.5, 0, 1, {255, 128, 0, 255}},
    {"half-clear blue", 0, 0, 1, 0.5, {0, 0, 128, 128}},
};

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

Surface argbSurface(int w, int h) {
    return Surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h), cairo_surface_destroy);
}

// Every component of `p` within one level of `want` (cairo rounds premultiplying its own way).
void expectNear(Rgba8 p, Rgba8 want, const char* name) {
    EXPECT_NEAR(p.r, want.r, 1) << name;
    EXPECT_NEAR(p.g, want.g, 1) << name;
    EXPECT_NEAR(p.b, want.b, 1) << name;
    EXPECT_NEAR(p.a, want.a, 1) << name;
}

TEST(CairoImageTest, AFillCairoDrawsReadsInItsColour) {
    for (const ColourCase& c : kColours) {
        const Surface surface = argbSurface(6, 4);
        cairo_t* cr = cairo_create(surface.get());
        cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
        cairo_rectangle(cr, 1, 1, 4, 2);
        cairo_fill(cr);
        cairo_destroy(cr);
        const ImageRef image = imageFromCairoSurface(surface.get());
        ASSERT_TRUE(image) << c.name;
        expectNear(image->pixel(2, 1), c.premultiplied, c.name);
        EXPECT_EQ(image->pixel(0, 0), (Rgba8{0, 0, 0, 0})) << c.name;
    }
}

// Text set in red is red wherever it inks: its edges are red in part, never another colour.
TEST(CairoImageTest, TextSetInAColourInksOnlyInThatColour) {
    const TextLayout layout("Red text", TextStyle{"sans-serif", 20, TextWeight::Regular});
    const int w = int(layout.size().width) + 4, h = int(layout.size().height) + 4;
    const Surface surface = argbSurface(w, h);
    cairo_t* cr = cairo_create(surface.get());
    layout.draw(cr, Point{2, 2}, Color::rgba(1, 0, 0, 1));
    cairo_destroy(cr);
    const ImageRef image = imageFromCairoSurface(surface.get());
    ASSERT_TRUE(image);
    int inked = 0, other = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgba8 p = image->pixel(x, y);
            if (p.a == 0) continue;
            ++inked;
            other += p.g != 0 || p.b != 0 || p.r + 1 < p.a;
        }
    EXPECT_GT(inked, 50);
    EXPECT_EQ(other, 0);
}

// An image cairo draws from shows in its colours in what cairo draws, as words 0xAARRGGBB.
TEST(CairoImageTest, AnImageCairoDrawsFromShowsInItsColours) {
    for (const ColourCase& c : kColours) {
        std::vector<std::uint8_t> px(3 * 2 * 4);
        for (std::size_t i = 0; i < px.size(); i += 4) storePixel(&px[i], c.premultiplied);
        const ImageRef image = Image::fromPixels(3, 2, 12, std::move(px));
        const Surface from(cairoSurfaceFromImage(image), cairo_surface_destroy);
        ASSERT_TRUE(from) << c.name;
        const Surface onto = argbSurface(3, 2);
        cairo_t* cr = cairo_create(onto.get());
        cairo_set_source_surface(cr, from.get(), 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(onto.get());
        std::uint32_t word;
        std::memcpy(&word, cairo_image_surface_get_data(onto.get()) + 4, 4);
        EXPECT_EQ(word, pixelWord(c.premultiplied)) << c.name;
        EXPECT_EQ(word >> 24, c.premultiplied.a) << c.name;
        EXPECT_EQ(word >> 16 & 0xff, c.premultiplied.r) << c.name;
        EXPECT_EQ(word & 0xff, c.premultiplied.b) << c.name;
    }
}

// The image shares the surface's pixels and keeps the surface alive.
TEST(CairoImageTest, AnImageOfASurfaceOutlivesIt) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, 1, 0, 0, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    const ImageRef image = imageFromCairoSurface(surface);
    cairo_surface_destroy(surface);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixel(3, 3), (Rgba8{255, 0, 0, 255}));
    const Surface other(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4), cairo_surface_destroy);
    EXPECT_FALSE(imageFromCairoSurface(other.get())) << "another format is not the program's";
}

}  // namespace
}  // namespace platform
