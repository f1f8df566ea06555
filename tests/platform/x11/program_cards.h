#pragma once

// The strip's cards of the real program as a user sees them: one-colour clients used in turn,
// the strip pushed out at a free edge until their cards show and lie still, the pointer put on
// one of them.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/platform/x11/program_test.h"

namespace vantorel::testing {

// One of the clients' colours, told apart from the overlay's blue-to-violet background, the
// black root and the grey window frames.
enum class Hue { Other, Red, Green, Yellow };
inline Hue hueOf(std::uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    if (b > 90) return Hue::Other;
    if (r > 160 && g < 90) return Hue::Red;
    if (g > 160 && r < 90) return Hue::Green;
    if (r > 160 && g > 160) return Hue::Yellow;
    return Hue::Other;
}

// Where a colour shows in a picture: how many pixels and their centre.
struct Blob {
    int pixels = 0;
    int x = 0, y = 0;
    int right = 0;  // the rightmost column it shows in
};
inline Blob blobOf(const Picture& picture, Hue hue) {
    long long sx = 0, sy = 0;
    Blob blob;
    for (int py = picture.y; py < picture.y + picture.height; ++py)
        for (int px = picture.x; px < picture.x + picture.width; ++px)
            if (hueOf(picture.at(px, py)) == hue) {
                ++blob.pixels;
                blob.right = std::max(blob.right, px);
                sx += px;
                sy += py;
            }
    if (blob.pixels == 0) return blob;
    const int cx = int(sx / blob.pixels), cy = int(sy / blob.pixels);
    // Where the colour shows nearest the centre: the application's icon may lie over the
    // card's middle.
    long long best = -1;
    for (int py = picture.y; py < picture.y + picture.height; ++py)
        for (int px = picture.x; px < picture.x + picture.width; ++px) {
            const long long d = (long long)(px - cx) * (px - cx) + (long long)(py - cy) * (py - cy);
            if ((best < 0 || d < best) && hueOf(picture.at(px, py)) == hue) {
                best = d;
                blob.x = px;
                blob.y = py;
            }
        }
    return blob;
}
// A card is a few thousand pixels of its client's colour.
constexpr int kCardPixels = 2000;
// The strip along an edge lies within this many pixels of it; the overlay's picture of the
// desktop lies beyond.
constexpr int kStripWidth = 340;

// The edge the strip is pushed out at.
enum class Edge { Left, Right };

template <class Base>
class CardsTest : public Base {
protected:
    using Base::session;

    int screenWidth() { return session().probe().screen().width_in_pixels; }
    int screenHeight() { return session().probe().screen().height_in_pixels; }
    Picture strip() {
        const int x = edge_ == Edge::Left ? 0 : screenWidth() - kStripWidth;
        return this->screen(x, 0, kStripWidth, screenHeight());
    }

    // A hand's push against the edge, from 400 pixels inside it or (`fresh` false) from where
    // the pointer is.
    void push(bool fresh) {
        if (edge_ == Edge::Left) return this->pushLeft(fresh);
        std::vector<std::string> argv{"xdotool"};
        if (fresh)
            argv.insert(argv.end(), {"mousemove", std::to_string(screenWidth() - 400),
                                     std::to_string(screenHeight() / 2)});
        for (int i = 0; i < 25; ++i)
            for (const char* word : {"mousemove_relative", "--", "40", "0", "sleep", "0.01"})
                argv.push_back(word);
        session().run(argv);
    }
    // Pushes the edge until `out` says the strip is out (see pushLeftUntil). The overlay, or none.
    xcb_window_t pushUntil(const std::function<bool()>& out) {
        xcb_window_t overlay = XCB_WINDOW_NONE;
        const bool shown = X11Session::waitFor(
            [&] {
                overlay = this->overlayWindow();
                if (overlay != XCB_WINDOW_NONE && out()) return true;
                push(overlay == XCB_WINDOW_NONE);
                return false;
            },
            Base::kProgramLimit);
        return shown ? overlay : xcb_window_t{XCB_WINDOW_NONE};
    }

    // Pushes the edge until the strip is out with a card of each of these colours: the cards
    // show and lie still (a strip on its way out or back moves them). Their places.
    std::optional<std::vector<Blob>> pushUntilTheCardsShow(const std::vector<Hue>& hues) {
        std::vector<Blob> blobs;
        std::vector<Blob> last;
        const auto out = [&] {
            const Picture picture = strip();
            blobs.clear();
            for (const Hue hue : hues) blobs.push_back(blobOf(picture, hue));
            bool still = last.size() == blobs.size();
            for (std::size_t i = 0; still && i < blobs.size(); ++i)
                still = std::abs(blobs[i].x - last[i].x) <= 2 && std::abs(blobs[i].y - last[i].y) <= 2;
            last = blobs;
            return still && std::all_of(blobs.begin(), blobs.end(),
                                        [](const Blob& b) { return b.pixels >= kCardPixels; });
        };
        if (pushUntil(out) == XCB_WINDOW_NONE) return std::nullopt;
        return blobs;
    }
    // Puts the pointer on the card of this colour and waits until the card lies still under
    // it: the strip's depth follows the pointer, so the cards move while it settles after
    // the pointer left the edge. With `nearItsRight` the pointer goes near the card's right
    // end rather than its middle. The card's place, or none.
    std::optional<Blob> pointAtCard(Hue hue, bool nearItsRight = false) {
        std::optional<Blob> last;
        const bool still = X11Session::waitFor(
            [&] {
                Blob now = blobOf(strip(), hue);
                if (now.pixels < kCardPixels) return false;
                if (nearItsRight) now.x = now.right - 12;
                const auto [x, y] = this->pointer();
                const bool settled = last && std::abs(now.x - last->x) <= 2 &&
                                     std::abs(now.y - last->y) <= 2 && std::abs(x - now.x) <= 2 &&
                                     std::abs(y - now.y) <= 2 &&
                                     hueOf(this->screen(x, y, 1, 1).pixels[0]) == hue;
                last = now;
                if (!settled)
                    session().run({"xdotool", "mousemove", std::to_string(now.x), std::to_string(now.y)});
                return settled;
            },
            Base::kProgramLimit);
        if (!still) return std::nullopt;
        return last;
    }
    // Activates a client as a user does and waits until the program has taken a picture of
    // its window (a line naming its class).
    void use(xcb_window_t client, const std::string& cls) {
        use(client, cls, [&] {
            session().run({"xdotool", "windowactivate", "--sync", std::to_string(client)});
        });
    }
    // The same with `focus` bringing the client forward, where the window manager follows no
    // activation request.
    void use(xcb_window_t client, const std::string& cls, const std::function<void()>& focus) {
        const std::string line = ") " + cls + " ";
        const std::size_t before = count(this->output(), line);
        focus();
        ASSERT_TRUE(X11Session::waitFor([&] { return this->activeWindow() == client; }))
            << cls << " did not get the focus";
        ASSERT_TRUE(
            X11Session::waitFor([&] { return count(this->output(), line) > before; }, Base::kProgramLimit))
            << "the program took no picture of " << cls << "; it said: " << this->output() << this->errors();
    }

    Edge edge_ = Edge::Left;
};

}  // namespace vantorel::testing
