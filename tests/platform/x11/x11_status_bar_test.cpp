#include "platform/x11/tray/x11_status_bar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/output.h"
#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/connection/x11_reply.h"
#include "tests/platform/x11/x11_suite.h"

namespace vantorel::testing {
namespace {

using platform::Image;
using platform::ImageRef;
using platform::ImageScaling;
using platform::Rgba8;
using platform::StatusItem;
using platform::x11::IconPlacement;
using platform::x11::placeIcon;
using platform::x11::X11Connection;
using platform::x11::X11StatusBar;
using platform::x11::XcbPtr;

struct TrayTag {
    static X11Session::Options options() { return X11Session::Options{.width = 1280, .height = 800}; }
};

struct Rgb {
    int r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "rgb(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// A picture twice as wide as high: red on the left, blue on the right.
ImageRef redBlueImage(int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            storePixel(&pixels[(static_cast<std::size_t>(y) * width + x) * 4],
                       x < width / 2 ? Rgba8{255, 0, 0, 255} : Rgba8{0, 0, 255, 255});
        }
    return Image::fromPixels(width, height, static_cast<std::size_t>(width) * 4, std::move(pixels));
}

class X11StatusBarTest : public X11Suite<TrayTag> {
protected:
    static constexpr int kTrayHeight = 24;

    void SetUp() override {
        X11Suite<TrayTag>::SetUp();
        if (IsSkipped()) return;
        if (!X11Session::installed("trayer")) GTEST_SKIP() << "not installed: trayer";
        program_ = std::make_unique<X11Connection>(session().display().c_str());
        old_ = platform::setLineSink([this](std::string_view line) { lines_.emplace_back(line); });
    }
    void TearDown() override {
        bar_.reset();
        program_.reset();
        if (tray_ > 0) session().end(tray_);
        platform::setLineSink(old_);
    }

    X11Connection& program() { return *program_; }
    X11StatusBar& bar() {
        if (!bar_) bar_ = std::make_unique<X11StatusBar>(program());
        return *bar_;
    }

    // Waits while the program's connection is served, as its run loop would.
    bool eventually(const std::function<bool()>& condition) {
        return X11Session::waitFor([&] {
            program().dispatchPending();
            program().flush();
            return condition();
        });
    }

    xcb_window_t trayOwner() {
        xcb_connection_t* c = session().probe().xcb();
        XcbPtr<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
            c, xcb_get_selection_owner(c, session().probe().atom("_NET_SYSTEM_TRAY_S0")), nullptr));
        return reply ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
    }
    void startTray() {
        tray_ = session().spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                                 "--height", std::to_string(kTrayHeight), "--SetDockType", "true"});
        ASSERT_TRUE(X11Session::waitFor([&] { return trayOwner() != XCB_WINDOW_NONE; }))
            << "trayer did not start";
    }
    void endTray() {
        session().end(tray_);
        tray_ = -1;
    }

    xcb_window_t parentOf(xcb_window_t w) {
        xcb_connection_t* c = session().probe().xcb();
        XcbPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
        return tree ? tree->parent : xcb_window_t{XCB_WINDOW_NONE};
    }
    bool exists(xcb_window_t w) {
        xcb_connection_t* c = session().probe().xcb();
        XcbPtr<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
        return a != nullptr;
    }
    bool viewable(xcb_window_t w) {
        xcb_connection_t* c = session().probe().xcb();
        XcbPtr<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
        return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    // Embedded in the tray and shown there.
    bool docked(const StatusItem& item) {
        const auto* icon = bar().iconOf(item);
        return icon != nullptr && parentOf(icon->window()) != session().probe().root() &&
               viewable(icon->window());
    }
    // The tray has given the icon its thickness, and the square item as much along the tray.
    static bool sizedByTheTray(const platform::x11::X11TrayIcon& icon) {
        return icon.height() > 1 && icon.width() == icon.height() && icon.height() < kTrayHeight;
    }
    // The window's pixel as the server shows it (a 24-bit window, 32 bits a pixel).
    Rgb pixelAt(xcb_window_t w, int x, int y) {
        const auto word = argbAt(w, x, y);
        if (!word) return Rgb{-1, -1, -1};
        return Rgb{int(*word >> 16 & 0xff), int(*word >> 8 & 0xff), int(*word & 0xff)};
    }
    // The icon's centre in root coordinates.
    std::pair<int, int> centreOf(xcb_window_t w, int width, int height) {
        xcb_connection_t* c = session().probe().xcb();
        XcbPtr<xcb_translate_coordinates_reply_t> t(xcb_translate_coordinates_reply(
            c,
            xcb_translate_coordinates(c, w, session().probe().root(), static_cast<std::int16_t>(width / 2),
                                      static_cast<std::int16_t>(height / 2)),
            nullptr));
        return t ? std::pair<int, int>{t->dst_x, t->dst_y} : std::pair<int, int>{-1, -1};
    }
    void click(int x, int y, int button) {
        ASSERT_TRUE(session().run(
            {"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", std::to_string(button)}));
    }
    // A visual of the server with alpha, 0 without one.
    xcb_visualid_t alphaVisual() {
        for (auto d = xcb_screen_allowed_depths_iterator(&session().probe().screen()); d.rem > 0;
             xcb_depth_next(&d))
            if (d.data->depth == 32 && xcb_depth_visuals_length(d.data) > 0)
                return xcb_depth_visuals(d.data)->visual_id;
        return 0;
    }
    // A tray host of the test's own that asks for `visual` (none: 0) and names `colours`
    // (_NET_SYSTEM_TRAY_COLORS, none: empty), and owns the tray selection.
    xcb_window_t startHost(xcb_visualid_t visual, const std::vector<std::uint32_t>& colours = {}) {
        X11Connection& host = session().probe();
        xcb_connection_t* c = host.xcb();
        const xcb_window_t manager = xcb_generate_id(c);
        const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_create_window(c, 0, manager, host.root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        if (visual != 0)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, manager, host.atom("_NET_SYSTEM_TRAY_VISUAL"),
                                XCB_ATOM_VISUALID, 32, 1, &visual);
        if (!colours.empty())
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, manager, host.atom("_NET_SYSTEM_TRAY_COLORS"),
                                XCB_ATOM_CARDINAL, 32, std::uint32_t(colours.size()), colours.data());
        xcb_set_selection_owner(c, manager, host.atom("_NET_SYSTEM_TRAY_S0"), XCB_CURRENT_TIME);
        // A round trip: the server has done all of it before the program looks.
        return trayOwner() == manager ? manager : xcb_window_t{XCB_WINDOW_NONE};
    }
    // The icon a dock request to the host names, once one arrives; none after the limit.
    xcb_window_t dockRequestTo(xcb_window_t manager) {
        X11Connection& host = session().probe();
        xcb_window_t docked = XCB_WINDOW_NONE;
        eventually([&] {
            while (XcbPtr<xcb_generic_event_t> e{xcb_poll_for_event(host.xcb())}) {
                if ((e->response_type & 0x7f) != XCB_CLIENT_MESSAGE) continue;
                const auto& m = reinterpret_cast<const xcb_client_message_event_t&>(*e);
                if (m.window == manager && m.type == host.atom("_NET_SYSTEM_TRAY_OPCODE") &&
                    m.data.data32[1] == 0)
                    docked = m.data.data32[2];
            }
            return docked != XCB_WINDOW_NONE;
        });
        return docked;
    }
    // Embeds the icon as a tray would: into a shown socket window of the host's, `side` pixels
    // square with that background, the icon `inset` pixels inside it and as large as the rest.
    xcb_window_t embed(xcb_window_t icon, int side, int inset, std::uint32_t background) {
        X11Connection& host = session().probe();
        xcb_connection_t* c = host.xcb();
        const xcb_window_t socket = xcb_generate_id(c);
        const std::uint32_t values[] = {background, 1};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, socket, host.root(), 0, 0, std::uint16_t(side),
                          std::uint16_t(side), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c, socket);
        xcb_reparent_window(c, icon, socket, std::int16_t(inset), std::int16_t(inset));
        const std::uint32_t size[] = {std::uint32_t(side - 2 * inset), std::uint32_t(side - 2 * inset)};
        xcb_configure_window(c, icon, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        xcb_map_window(c, icon);
        xcb_flush(c);
        return socket;
    }
    // A pixel of a window as its 32-bit word (ARGB, or xRGB for a 24-bit window); absent
    // when it cannot be read.
    std::optional<std::uint32_t> argbAt(xcb_window_t w, int x, int y) {
        xcb_connection_t* c = session().probe().xcb();
        XcbPtr<xcb_get_image_reply_t> image(
            xcb_get_image_reply(c,
                                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, static_cast<std::int16_t>(x),
                                              static_cast<std::int16_t>(y), 1, 1, ~0u),
                                nullptr));
        if (!image || xcb_get_image_data_length(image.get()) < 4) return std::nullopt;
        std::uint32_t word = 0;
        std::memcpy(&word, xcb_get_image_data(image.get()), 4);
        return word;
    }
    std::size_t noTrayLines() const {
        std::size_t n = 0;
        for (const auto& l : lines_) n += l == std::string("log: ") + X11StatusBar::kNoTrayLine;
        return n;
    }

    std::unique_ptr<X11Connection> program_;
    std::unique_ptr<X11StatusBar> bar_;
    pid_t tray_ = -1;
    std::vector<std::string> lines_;
    platform::LineSink old_;
};

TEST(X11StatusBarTestPlacement, FitsThePictureAsItsScalingSays) {
    struct Case {
        int iw, ih, bw, bh;
        ImageScaling scaling;
        IconPlacement want;
    };
    const Case cases[] = {
        // A larger picture shrinks to fit, keeping its shape, centred.
        {36, 36, 24, 24, ImageScaling::ProportionallyDown, {0, 0, 24, 24}},
        {48, 24, 24, 24, ImageScaling::ProportionallyDown, {0, 6, 24, 12}},
        // A smaller one keeps its size when it may only shrink, grows when it may grow.
        {16, 16, 24, 24, ImageScaling::ProportionallyDown, {4, 4, 16, 16}},
        {16, 8, 24, 24, ImageScaling::ProportionallyUpOrDown, {0, 6, 24, 12}},
        {48, 24, 24, 24, ImageScaling::AxesIndependently, {0, 0, 24, 24}},
        // Without scaling it stays as it is and the box cuts it.
        {48, 24, 24, 24, ImageScaling::None, {-12, 0, 48, 24}},
        // A sliver never vanishes.
        {1000, 1, 24, 24, ImageScaling::ProportionallyDown, {0, 11, 24, 1}},
    };
    for (const auto& c : cases) {
        const IconPlacement p = placeIcon(c.iw, c.ih, c.bw, c.bh, c.scaling);
        EXPECT_EQ(std::tie(p.x, p.y, p.width, p.height),
                  std::tie(c.want.x, c.want.y, c.want.width, c.want.height))
            << c.iw << "x" << c.ih << " in " << c.bw << "x" << c.bh << " scaling "
            << static_cast<int>(c.scaling);
    }
}

// The item docks into the tray, shows its picture shrunk to the tray's size with its shape
// kept, and a left press on it sends the action, with the pointer on the item.
TEST_F(X11StatusBarTest, DocksDrawsItsPictureAndSendsTheActionOnPress) {
    startTray();
    const auto item = bar().statusItem(StatusItem::kSquareLength);
    auto* button = item->button();
    button->image = redBlueImage(48, 24);
    button->imageScaling = ImageScaling::ProportionallyDown;
    button->sendActionOn = platform::EventMask::LeftMouseDown;
    int actions = 0;
    std::pair<int, int> pointerAtAction{-1, -1};
    button->action = [&] {
        ++actions;
        xcb_connection_t* c = program().xcb();
        XcbPtr<xcb_query_pointer_reply_t> p(
            xcb_query_pointer_reply(c, xcb_query_pointer(c, program().root()), nullptr));
        if (p) pointerAtAction = {p->root_x, p->root_y};
    };

    ASSERT_TRUE(eventually([&] { return docked(*item); }))
        << "the icon was not embedded and shown"
        << session()
               .run({"sh", "-c",
                     "xwininfo -name panel | grep -i state; xprop -name panel | grep -v \"^\\s\"; sleep 1; "
                     "xwininfo -name panel | grep -i state"})
               .value_or("");
    const auto* icon = bar().iconOf(*item);
    ASSERT_TRUE(eventually([&] { return sizedByTheTray(*icon); }))
        << icon->width() << " x " << icon->height();
    const xcb_window_t w = icon->window();
    const int width = icon->width();
    const int height = icon->height();
    // 48 x 24 in a 22-pixel icon: 22 x 11, centred, so its rows 5 to 15 hold the picture.
    ASSERT_TRUE(eventually([&] {
        return pixelAt(w, width / 2 - 6, height / 2) == Rgb{255, 0, 0};
    })) << pixelAt(w, width / 2 - 6, height / 2);
    EXPECT_EQ(pixelAt(w, width / 2 + 6, height / 2), (Rgb{0, 0, 255}));
    EXPECT_EQ(pixelAt(w, width / 2 - 6, height / 2 - 5), (Rgb{255, 0, 0}));
    for (const int y : {0, height / 2 - 8, height - 1}) {
        EXPECT_NE(pixelAt(w, width / 2 - 6, y), (Rgb{255, 0, 0})) << "row " << y;
        EXPECT_NE(pixelAt(w, width / 2 + 6, y), (Rgb{0, 0, 255})) << "row " << y;
    }

    const auto [x, y] = centreOf(w, width, height);
    // A right click sends nothing; the left one after it sends the action once, on the press.
    click(x, y, 3);
    click(x, y, 1);
    ASSERT_TRUE(eventually([&] { return actions >= 1; })) << "the press sent no action";
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(pointerAtAction, (std::pair<int, int>{x, y}));
    EXPECT_EQ(noTrayLines(), 0u);
}

// Without a tray: one line on standard error however many items wait; the tray that starts
// later docks them all.
TEST_F(X11StatusBarTest, WithoutATraySaysSoOnceAndDocksInTheOneThatStartsLater) {
    ASSERT_EQ(trayOwner(), XCB_WINDOW_NONE);
    const auto first = bar().statusItem(StatusItem::kSquareLength);
    const auto second = bar().statusItem(StatusItem::kSquareLength);
    program().dispatchPending();
    EXPECT_FALSE(bar().hasTray());
    EXPECT_EQ(bar().iconOf(*first), nullptr);
    EXPECT_EQ(noTrayLines(), 1u);

    startTray();
    ASSERT_TRUE(eventually([&] { return docked(*first) && docked(*second); }));
    EXPECT_EQ(noTrayLines(), 1u);
}

// A tray that ends takes the icon with it, leaving nothing on the screen; the next tray
// docks the item again, drawn.
TEST_F(X11StatusBarTest, ARestartedTrayDocksTheItemAgain) {
    startTray();
    const auto item = bar().statusItem(StatusItem::kSquareLength);
    item->button()->image = Image::solid(16, 16, Rgba8{0, 255, 0, 255});
    ASSERT_TRUE(eventually([&] { return docked(*item); }));
    const xcb_window_t before = bar().iconOf(*item)->window();

    endTray();
    ASSERT_TRUE(eventually([&] { return !bar().hasTray(); }));
    EXPECT_EQ(bar().iconOf(*item), nullptr);
    EXPECT_FALSE(exists(before)) << "the icon of the ended tray is still there";

    startTray();
    ASSERT_TRUE(eventually([&] { return docked(*item); }));
    const auto* icon = bar().iconOf(*item);
    ASSERT_TRUE(eventually([&] { return sizedByTheTray(*icon); }))
        << icon->width() << " x " << icon->height();
    EXPECT_TRUE(eventually([&] {
        return pixelAt(icon->window(), icon->width() / 2, icon->height() / 2) == Rgb{0, 255, 0};
    }));
}

// The bar holds its items weakly: the item its owner lets go leaves the tray.
TEST_F(X11StatusBarTest, AnItemLetGoLeavesTheTray) {
    startTray();
    auto item = bar().statusItem(StatusItem::kSquareLength);
    const auto kept = bar().statusItem(StatusItem::kSquareLength);
    ASSERT_TRUE(eventually([&] { return docked(*item) && docked(*kept); }));
    const xcb_window_t w = bar().iconOf(*item)->window();

    item.reset();
    program().flush();
    EXPECT_TRUE(X11Session::waitFor([&] { return !exists(w); }));
    EXPECT_EQ(bar().items().size(), 1u);
    EXPECT_TRUE(docked(*kept));
}

// A tray host that names a visual with alpha: the icon is made for that visual, so what the
// picture does not cover stays transparent; the dock request names the icon, and the host's
// end takes the icon with it.
TEST_F(X11StatusBarTest, AnIconForATrayWithAlphaIsTransparentAroundThePicture) {
    const xcb_visualid_t argb = alphaVisual();
    if (argb == 0) GTEST_SKIP() << "the server has no visual with alpha";
    xcb_connection_t* c = session().probe().xcb();
    const xcb_window_t manager = startHost(argb);
    ASSERT_EQ(trayOwner(), manager);

    const auto item = bar().statusItem(StatusItem::kSquareLength);
    item->button()->image = Image::solid(16, 16, Rgba8{255, 0, 0, 255});
    item->button()->imageScaling = ImageScaling::ProportionallyDown;
    const auto* icon = bar().iconOf(*item);
    ASSERT_NE(icon, nullptr);
    const xcb_window_t docked = dockRequestTo(manager);
    ASSERT_NE(docked, XCB_WINDOW_NONE) << "no dock request";
    EXPECT_EQ(docked, icon->window());
    XcbPtr<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, docked), nullptr));
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->visual, argb);

    // Embedded as a tray would: into a window of the host's, at the host's size, shown.
    const xcb_window_t socket = embed(docked, 20, 0, 0);
    // 16 x 16 in the middle of 20 x 20: opaque red there, nothing in the two-pixel margin.
    EXPECT_TRUE(eventually([&] { return argbAt(docked, 10, 10) == 0xFFFF0000u; }))
        << std::hex << argbAt(docked, 10, 10).value_or(0xdeadbeef);
    EXPECT_EQ(argbAt(docked, 2, 2), 0xFFFF0000u);
    EXPECT_EQ(argbAt(docked, 1, 1), 0u);
    EXPECT_EQ(argbAt(docked, 19, 10), 0u);

    // The host ends: its icon goes with it.
    xcb_destroy_window(c, manager);
    xcb_flush(c);
    EXPECT_TRUE(eventually([&] { return !bar().hasTray() && bar().iconOf(*item) == nullptr; }));
    EXPECT_FALSE(exists(docked));
    xcb_destroy_window(c, socket);
    xcb_flush(c);
}

// On a tray visual with alpha the icon shows the tray around its picture: transparent while a
// compositing manager runs; while none does (the server then shows transparent pixels black,
// a dark square on the tray), filled with the tray's colour around the icon.
TEST_F(X11StatusBarTest, OnATrayWithAlphaTheIconShowsTheTraysColourAroundThePicture) {
    const xcb_visualid_t argb = alphaVisual();
    if (argb == 0) GTEST_SKIP() << "the server has no visual with alpha";
    X11Connection& probe = session().probe();
    xcb_connection_t* c = probe.xcb();
    constexpr std::uint32_t kTray = 0x336699;
    const struct {
        bool compositor;
        std::uint32_t margin;
    } cases[] = {{false, 0xFF000000u | kTray}, {true, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.compositor ? "with a compositing manager" : "without a compositing manager");
        const xcb_window_t compositor = xcb_generate_id(c);
        xcb_create_window(c, 0, compositor, probe.root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        if (k.compositor)
            xcb_set_selection_owner(c, compositor, probe.atom("_NET_WM_CM_S0"), XCB_CURRENT_TIME);
        const xcb_window_t manager = startHost(argb);
        auto item = bar().statusItem(StatusItem::kSquareLength);
        item->button()->image = Image::solid(16, 16, Rgba8{255, 0, 0, 255});
        item->button()->imageScaling = ImageScaling::ProportionallyDown;
        const xcb_window_t docked = dockRequestTo(manager);
        ASSERT_NE(docked, XCB_WINDOW_NONE) << "no dock request";
        // A 20-pixel icon 10 pixels inside a 40-pixel socket of the tray's colour.
        const xcb_window_t socket = embed(docked, 40, 10, kTray);
        EXPECT_TRUE(eventually([&] {
            return argbAt(docked, 10, 10) == 0xFFFF0000u && argbAt(docked, 1, 1) == k.margin;
        })) << std::hex
            << "centre " << argbAt(docked, 10, 10).value_or(0xdeadbeef) << ", margin "
            << argbAt(docked, 1, 1).value_or(0xdeadbeef);
        item.reset();
        xcb_destroy_window(c, manager);
        xcb_destroy_window(c, socket);
        xcb_destroy_window(c, compositor);
        xcb_flush(c);
        ASSERT_TRUE(eventually([&] { return !bar().hasTray(); }));
        // The next host announces itself to no bar (it sends no MANAGER message): a new bar finds it.
        bar_.reset();
    }
}

// A template picture (a symbol) is drawn in the tray's foreground: the colour the tray names,
// else the light or the dark symbol colour, whichever stands out from the tray around the icon.
TEST_F(X11StatusBarTest, ATemplatePictureIsDrawnInTheTraysForeground) {
    xcb_connection_t* c = session().probe().xcb();
    // Foreground, error, warning and success colours, 16 bits a component.
    const std::vector<std::uint32_t> orange{0xffff, 0x8080, 0, 0xffff, 0, 0, 0xffff, 0xffff, 0, 0, 0xffff, 0};
    const struct {
        const char* what;
        std::vector<std::uint32_t> colours;
        std::uint32_t tray;
        std::uint32_t symbol;
    } cases[] = {
        {"the colour the tray names", orange, 0x000000, 0xff8000},
        {"light on a dark tray", {}, 0x000000, 0xeeeeec},
        {"dark on a light tray", {}, 0xf0f0f0, 0x2e3436},
        {"dark on a mid grey lighter than the middle", {}, 0xa0a0a0, 0x2e3436},
        {"light on a dark blue", {}, 0x203060, 0xeeeeec},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const xcb_window_t manager = startHost(0, k.colours);
        ASSERT_NE(manager, XCB_WINDOW_NONE);
        auto item = bar().statusItem(StatusItem::kSquareLength);
        item->button()->image = Image::solid(16, 16, Rgba8{0, 0, 0, 255});
        item->button()->imageIsTemplate = true;
        item->button()->imageScaling = ImageScaling::ProportionallyDown;
        const xcb_window_t docked = dockRequestTo(manager);
        ASSERT_NE(docked, XCB_WINDOW_NONE) << "no dock request";
        const xcb_window_t socket = embed(docked, 40, 10, k.tray);
        EXPECT_TRUE(eventually([&] {
            return (argbAt(docked, 10, 10).value_or(0xdeadbeef) & 0xffffff) == k.symbol;
        })) << std::hex
            << "the symbol is " << (argbAt(docked, 10, 10).value_or(0xdeadbeef) & 0xffffff);
        item.reset();
        xcb_destroy_window(c, manager);
        xcb_destroy_window(c, socket);
        xcb_flush(c);
        ASSERT_TRUE(eventually([&] { return !bar().hasTray(); }));
        bar_.reset();
    }
}

}  // namespace
}  // namespace vantorel::testing
