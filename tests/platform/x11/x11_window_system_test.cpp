#include "platform/x11/windows/x11_window_system.h"

#include <gtest/gtest.h>
#include <xcb/shape.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/clock.h"
#include "platform/desktop/panel.h"
#include "platform/imaging/bitmap_context.h"
#include "platform/platform.h"
#include "platform/runloop/run_loop.h"
#include "platform/scenegraph/plane.h"
#include "platform/scenegraph/scene_renderer.h"
#include "platform/scenegraph/scene_view.h"
#include "platform/ui/color_view.h"
#include "platform/ui/composed_view.h"
#include "platform/ui/hosting_view.h"
#include "platform/ui/modifiers.h"
#include "platform/ui/state.h"
#include "platform/ui/text_field.h"
#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/connection/x11_keyboard.h"
#include "platform/x11/connection/x11_property.h"
#include "platform/x11/connection/x11_reply.h"
#include "platform/x11/desktop/x11_application.h"
#include "platform/x11/desktop/x11_screen_list.h"
#include "platform/x11/windows/x11_cursors.h"
#include "tests/platform/x11/x11_suite.h"

namespace {

using platform::Color;
using platform::Rect;
using platform::RunLoop;
namespace WindowLevel = platform::WindowLevel;
namespace WindowStyle = platform::WindowStyle;
using platform::x11::X11Connection;
using platform::x11::XcbPtr;
using vantorel::testing::X11Session;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A view that fills itself with one colour and counts the presses and releases it took.
class Spot : public platform::ui::PlatformView {
public:
    explicit Spot(Color c) : color(c) {}
    Color color;
    int downs = 0;
    int ups = 0;
    void mouseDown() override { ++downs; }
    void mouseUp() override { ++ups; }

protected:
    void drawContent(platform::BitmapContext& context, const Rect& rect, double) const override {
        context.setFillColor(color.red, color.green, color.blue, 1);
        context.fillRect(rect);
    }
};

// A view painted on its hosting view's canvas that paints nothing and counts its paints: how
// often the hosting view drew.
class PaintCount final : public platform::ui::PlatformView {
public:
    mutable int paints = 0;
    bool paintsWithHost() const override { return true; }
    void paint(cairo_t*, const Rect&) const override { ++paints; }
};

// A panel's content: the counting view on a colour that a state cell chooses.
class Swatch final : public platform::ui::ComposedView {
public:
    class Counted final : public platform::ui::ViewRepresentable {
    public:
        explicit Counted(std::shared_ptr<PaintCount> view) : view(std::move(view)) {}
        platform::ui::PlatformViewRef makeView(const platform::ui::RepresentableContext&) const override {
            return view;
        }
        void updateView(platform::ui::PlatformView&,
                        const platform::ui::RepresentableContext&) const override {}
        std::shared_ptr<PaintCount> view;
    };
    platform::ui::ViewRef body() const override {
        namespace ui = platform::ui;
        return ui::frame(ui::background(std::make_shared<Counted>(counter),
                                        std::make_shared<ui::ColorView>(red.get() ? Color{1, 0, 0, 1}
                                                                                  : Color{0, 1, 0, 1})),
                         ui::Frame::Limits{.width = 300.0, .height = 200.0});
    }
    std::vector<std::shared_ptr<platform::ui::StateCellBase>> stateCells() const override {
        return {red.cell()};
    }
    platform::ui::State<bool> red{false};
    std::shared_ptr<PaintCount> counter = std::make_shared<PaintCount>();
};

// A panel that closes as soon as it stops being the main window, as the program's panels do.
class ClosingPanel final : public platform::Panel {
public:
    ClosingPanel(const Rect& content)
        : Panel(content, WindowStyle::Titled | WindowStyle::Closable | WindowStyle::UtilityWindow,
                platform::BackingStoreType::Buffered, true) {}
    bool canBecomeKey() const override { return true; }
    bool canBecomeMain() const override { return true; }
    void resignMain() override {
        Panel::resignMain();
        close();
    }
};

struct WindowSystemDesktop {
    static X11Session::Options options() { return X11Session::Options{.width = kWidth, .height = kHeight}; }
};

class X11WindowSystemTest : public vantorel::testing::X11Suite<WindowSystemDesktop> {
protected:
    void SetUp() override {
        X11Suite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        connection_ = std::make_unique<X11Connection>(session().display().c_str());
        loop_ = std::make_unique<RunLoop>(clock_);
        RunLoop::installMain(loop_.get());
        connection_->attach(*loop_);
        screens_ = std::make_unique<platform::x11::X11ScreenList>(*connection_);
        cursors_ = std::make_unique<platform::x11::X11Cursors>(*connection_);
        keyboard_ = std::make_unique<platform::x11::X11Keyboard>(*connection_);
        windows_ = std::make_unique<platform::x11::X11WindowSystem>(*connection_, *screens_, cursors_.get(),
                                                                    keyboard_.get());
        application_ = std::make_unique<platform::x11::X11Application>(*windows_);
        platform::Platform services;
        services.clock = &clock_;
        services.screens = screens_.get();
        services.windows = windows_.get();
        services.application = application_.get();
        services.cursors = cursors_.get();
        platform::install(services);
    }
    void TearDown() override {
        if (!connection_) return;
        for (const pid_t pid : clients_) session().end(pid);
        clients_.clear();
        connection_->detach();
        loop_.reset();
        RunLoop::installMain(nullptr);
        platform::uninstall();
        application_.reset();
        windows_.reset();
        keyboard_.reset();
        cursors_.reset();
        screens_.reset();
        connection_.reset();
    }

    // Runs the program's loop until `condition` holds or the limit passes.
    bool runUntil(const std::function<bool()>& condition,
                  std::chrono::milliseconds limit = X11Session::kLimit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        bool held = false;
        const auto tick = loop_->scheduleTimer(0.01, true, [](platform::Timer&) {});
        loop_->runUntilCondition([&] {
            held = condition();
            return held || std::chrono::steady_clock::now() > deadline;
        });
        tick->invalidate();
        return held;
    }

    X11Connection& probe() { return session().probe(); }

    // Waits until the window manager has handled what the program sent so far: it answers
    // requests in order, and a request for frame extents it answers by setting them (on a
    // window of the test's own that is never mapped).
    bool windowManagerCaughtUp() {
        XcbPtr<xcb_get_input_focus_reply_t> done(
            xcb_get_input_focus_reply(connection_->xcb(), xcb_get_input_focus(connection_->xcb()), nullptr));
        xcb_connection_t* c = probe().xcb();
        const xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, probe().root(), 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        probe().sendClientMessage(probe().root(), w, probe().atom("_NET_REQUEST_FRAME_EXTENTS"), {});
        probe().flush();
        const bool answered =
            X11Session::waitFor([&] { return session().hasProperty(w, "_NET_FRAME_EXTENTS"); });
        xcb_destroy_window(c, w);
        probe().flush();
        return answered;
    }

    // The window manager has taken the window on: it gave it its state. (Its id alone in the
    // client list does not say so: a window of an earlier test's connection, gone now, may
    // have had the same id and still be listed.)
    bool managed(xcb_window_t w) { return session().hasProperty(w, "WM_STATE"); }

    bool viewable(xcb_window_t w) {
        xcb_connection_t* c = probe().xcb();
        XcbPtr<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
        return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    bool overrideRedirect(xcb_window_t w) {
        xcb_connection_t* c = probe().xcb();
        XcbPtr<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
        return a && a->override_redirect;
    }
    xcb_window_t parentOf(xcb_window_t w) {
        xcb_connection_t* c = probe().xcb();
        XcbPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
        return tree ? tree->parent : xcb_window_t{XCB_WINDOW_NONE};
    }
    // The root's children, back to front.
    std::vector<xcb_window_t> stackingOrder() {
        xcb_connection_t* c = probe().xcb();
        XcbPtr<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, probe().root()), nullptr));
        if (!tree) return {};
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        return {children, children + xcb_query_tree_children_length(tree.get())};
    }
    // The window's top-left corner in root pixels.
    std::optional<std::pair<int, int>> rootPosition(xcb_window_t w) {
        xcb_connection_t* c = probe().xcb();
        XcbPtr<xcb_translate_coordinates_reply_t> t(xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, w, probe().root(), 0, 0), nullptr));
        if (!t) return std::nullopt;
        return std::make_pair(int(t->dst_x), int(t->dst_y));
    }
    // The colour the screen shows at a root pixel, as 0xRRGGBB.
    std::optional<std::uint32_t> screenPixel(int x, int y) {
        xcb_connection_t* c = probe().xcb();
        XcbPtr<xcb_get_image_reply_t> image(
            xcb_get_image_reply(c,
                                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, probe().root(), std::int16_t(x),
                                              std::int16_t(y), 1, 1, ~0u),
                                nullptr));
        if (!image || xcb_get_image_data_length(image.get()) < 4) return std::nullopt;
        const std::uint8_t* p = xcb_get_image_data(image.get());
        return (std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]) & 0xFFFFFF;
    }
    xcb_window_t inputFocus() {
        xcb_connection_t* c = probe().xcb();
        XcbPtr<xcb_get_input_focus_reply_t> f(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        return f ? f->focus : xcb_window_t{XCB_WINDOW_NONE};
    }
    xcb_window_t activeWindow() {
        const auto v = session().rootCardinals("_NET_ACTIVE_WINDOW");
        return v.empty() ? xcb_window_t{XCB_WINDOW_NONE} : v[0];
    }
    std::vector<std::string> atomNames(xcb_window_t w, const char* property) {
        std::vector<std::string> out;
        const auto v = platform::x11::readProperty(probe(), w, probe().atom(property)).values(XCB_ATOM_ATOM);
        if (v)
            for (const auto a : *v) out.push_back(probe().atomName(a));
        return out;
    }
    // A one-colour client, active, with the keyboard focus.
    xcb_window_t activeClient(const char* colour) {
        const pid_t pid = session().xterm("Client", "client", colour, "40x10+1200+100");
        clients_.push_back(pid);
        const xcb_window_t w = session().waitForWindow(pid);
        EXPECT_NE(w, XCB_WINDOW_NONE);
        session().run({"xdotool", "windowactivate", "--sync", std::to_string(w)});
        EXPECT_TRUE(X11Session::waitFor([&] { return activeWindow() == w; }));
        return w;
    }

    std::shared_ptr<platform::Window> overlay(const Rect& frame, Color colour) {
        auto w = std::make_shared<platform::Window>(frame, WindowStyle::Titled | WindowStyle::DocModalWindow,
                                                    platform::BackingStoreType::Buffered, true);
        w->setStyleMask(WindowStyle::Titled | WindowStyle::DocModalWindow | WindowStyle::FullSizeContentView);
        w->setFrame(frame, true);
        w->setBackgroundColor(colour);
        w->setLevel(WindowLevel::MainMenu + 1);
        return w;
    }

    // A 500 x 500 point scene view, blue, one scene unit high, with a red card (`node`) around
    // pixel (125, 125).
    static std::shared_ptr<platform::SceneView> cardScene(platform::NodeRef& node) {
        auto view = std::make_shared<platform::SceneView>(Rect{0, 0, 500, 500});
        view->backgroundColor = Color{0, 0, 1, 1};
        view->scene = std::make_shared<platform::Scene>();
        view->pointOfView = platform::Node::make();
        view->pointOfView->camera = std::make_shared<platform::Camera>();
        view->pointOfView->camera->fieldOfView = 8;
        view->pointOfView->position = {0, 0, 0.5 / std::tan(4 * std::numbers::pi / 180)};
        auto card = std::make_shared<platform::Plane>(0.2, 0.2);
        card->firstMaterial()->diffuse.contents = Color{1, 0, 0, 1};
        node = platform::Node::make(card);
        node->position = {-0.25, 0.25, 0};
        view->scene->rootNode->addChildNode(node);
        return view;
    }

    platform::RealClock clock_;
    std::unique_ptr<X11Connection> connection_;
    std::unique_ptr<RunLoop> loop_;
    std::unique_ptr<platform::x11::X11ScreenList> screens_;
    std::unique_ptr<platform::x11::X11Cursors> cursors_;
    std::unique_ptr<platform::x11::X11Keyboard> keyboard_;
    std::unique_ptr<platform::x11::X11WindowSystem> windows_;
    std::unique_ptr<platform::x11::X11Application> application_;
    std::vector<pid_t> clients_;
};

// The overlay maps above a client where the program puts it, drawn in its colour, takes the
// focus when it is shown and hands it back to the client when the program lets it go.
TEST_F(X11WindowSystemTest, TheOverlayCoversAClientTakesTheFocusAndHandsItBack) {
    const xcb_window_t client = activeClient("blue");
    // Over the whole screen (origin bottom-left, y up).
    const auto w = overlay(Rect{0, 0, kWidth, kHeight}, Color{1, 0, 0, 1});
    EXPECT_TRUE(windows_->ownsWindow(w->windowNumber()));
    application_->activate(true);
    w->makeKeyAndOrderFront();
    ASSERT_TRUE(runUntil([&] { return viewable(w->windowNumber()) && screenPixel(1300, 150) == 0xFF0000u; }))
        << "pixel " << std::hex << screenPixel(1300, 150).value_or(0);
    EXPECT_TRUE(overrideRedirect(w->windowNumber()));
    EXPECT_EQ(rootPosition(w->windowNumber()), std::make_pair(0, 0));
    EXPECT_TRUE(runUntil([&] { return inputFocus() == w->windowNumber(); }));
    EXPECT_TRUE(w->isKeyWindow());
    EXPECT_TRUE(application_->isActive());

    // Hidden as the program hides it: ordered back, the focus handed back, closed.
    w->orderBack();
    application_->deactivate();
    w->close();
    EXPECT_TRUE(runUntil([&] { return !viewable(w->windowNumber()) && activeWindow() == client; }));
    EXPECT_FALSE(application_->isActive());
    EXPECT_NE(inputFocus(), w->windowNumber());
}

// The application's window, titled at the normal level, made key and ordered front (as the
// program's first window is at its start): no window manager sees it, the user's client keeps
// the focus. Restyled and raised above everything, the same X window shows as the overlay with
// the focus.
TEST_F(X11WindowSystemTest, AWindowBelowTheOverlaysLevelStaysUnseenUntilItRisesAboveEverything) {
    const xcb_window_t client = activeClient("cyan");
    auto w =
        std::make_shared<platform::Window>(Rect{0, 0, 480, 300}, WindowStyle::Titled | WindowStyle::Closable,
                                           platform::BackingStoreType::Buffered, true);
    w->setBackgroundColor(Color{0, 0, 1, 1});
    w->makeKeyAndOrderFront();
    const xcb_window_t id = w->windowNumber();
    windows_->syncNow();
    ASSERT_TRUE(windowManagerCaughtUp());
    EXPECT_FALSE(viewable(id));
    EXPECT_FALSE(managed(id));
    EXPECT_EQ(parentOf(id), probe().root()) << "a window manager framed it";
    const auto listed = session().rootCardinals("_NET_CLIENT_LIST");
    EXPECT_EQ(std::find(listed.begin(), listed.end(), id), listed.end());
    EXPECT_EQ(activeWindow(), client);
    EXPECT_EQ(inputFocus(), client);

    w->setStyleMask(WindowStyle::Titled | WindowStyle::DocModalWindow | WindowStyle::FullSizeContentView);
    w->setFrame(Rect{0, 0, kWidth, kHeight}, true);
    w->setBackgroundColor(Color{1, 0, 0, 1});
    application_->activate(true);
    w->makeKeyAndOrderFront();
    w->setLevel(WindowLevel::MainMenu + 1);
    EXPECT_TRUE(runUntil([&] {
        return overrideRedirect(id) && viewable(id) && inputFocus() == id &&
               screenPixel(960, 540) == 0xFF0000u;
    })) << std::hex
        << "focus " << inputFocus() << " window " << id << " viewable " << viewable(id) << " pixel "
        << screenPixel(960, 540).value_or(0);
    EXPECT_EQ(w->windowNumber(), id);
    w->close();
    application_->deactivate();
}

// Panels are override-redirect windows (no window manager frames or decorates them), placed
// where the program puts them: global points with the origin at the bottom-left of the
// screen, y up.
TEST_F(X11WindowSystemTest, PanelsStandWhereTheProgramPutsThem) {
    const struct {
        Rect content;
        int x, y;  // the expected top-left root pixel
    } cases[] = {
        {Rect{100, 200, 300, 150}, 100, kHeight - (200 + 150 + 28)},
        {Rect{1500, 0, 400, 300}, 1500, kHeight - (300 + 28)},
        {Rect{0, 800, 250, 100}, 0, kHeight - (800 + 100 + 28)},
    };
    for (const auto& c : cases) {
        auto panel = std::make_shared<ClosingPanel>(c.content);
        panel->setFloatingPanel(true);
        panel->setBackgroundColor(Color{0, 1, 0, 1});
        panel->orderFront();
        const xcb_window_t id = panel->windowNumber();
        EXPECT_TRUE(runUntil([&] { return viewable(id) && rootPosition(id) == std::make_pair(c.x, c.y); }))
            << "at " << c.x << "," << c.y << ": " << rootPosition(id).value_or(std::make_pair(-1, -1)).first
            << "," << rootPosition(id).value_or(std::make_pair(-1, -1)).second;
        EXPECT_TRUE(overrideRedirect(id));
        EXPECT_EQ(parentOf(id), probe().root()) << "framed by the window manager";
        EXPECT_TRUE(runUntil([&] { return screenPixel(c.x + 5, c.y + 5) == 0x00FF00u; }));
        panel->close();
        EXPECT_TRUE(runUntil([&] { return !viewable(id); }));
    }
}

// A panel that closes when it stops being the main window closes when the user turns to
// another program's window.
TEST_F(X11WindowSystemTest, APanelClosesWhenTheFocusGoesElsewhere) {
    const xcb_window_t client = activeClient("yellow");
    auto panel = std::make_shared<ClosingPanel>(Rect{300, 300, 300, 200});
    application_->activate(true);
    panel->orderFront();
    panel->makeKeyWindow();
    ASSERT_TRUE(runUntil([&] { return inputFocus() == panel->windowNumber(); }));
    EXPECT_TRUE(panel->isMainWindow());
    session().run({"xdotool", "windowactivate", "--sync", std::to_string(client)});
    EXPECT_TRUE(runUntil([&] { return panel->isClosed() && !viewable(panel->windowNumber()); }));
    EXPECT_FALSE(application_->isActive());
}

// A shown panel closes when the user turns away from it, wherever: Escape, a click on the
// bare desktop (no window manager tells of it), a click on another client. The focus goes
// to the client clicked, else back to the one that had it.
TEST_F(X11WindowSystemTest, APanelClosesOnEscapeAndOnAClickOutsideIt) {
    const pid_t otherPid = session().xterm("Other", "other", "magenta", "40x10+100+700");
    clients_.push_back(otherPid);
    const xcb_window_t other = session().waitForWindow(otherPid);
    ASSERT_NE(other, XCB_WINDOW_NONE);
    const xcb_window_t client = activeClient("yellow");
    const struct {
        const char* name;
        std::vector<std::string> action;
        xcb_window_t focused;  // afterwards
    } cases[] = {
        {"Escape", {"xdotool", "key", "Escape"}, client},
        {"a click on the bare desktop", {"xdotool", "mousemove", "1800", "1000", "click", "1"}, client},
        {"a click on another client", {"xdotool", "mousemove", "150", "750", "click", "1"}, other},
    };
    for (const auto& c : cases) {
        session().run({"xdotool", "windowactivate", "--sync", std::to_string(client)});
        ASSERT_TRUE(runUntil([&] { return activeWindow() == client; })) << c.name;
        auto panel = std::make_shared<ClosingPanel>(Rect{300, 300, 300, 200});
        panel->setBackgroundColor(Color{0, 1, 0, 1});
        application_->activate(true);
        panel->orderFront();
        panel->makeKeyWindow();
        ASSERT_TRUE(runUntil([&] { return inputFocus() == panel->windowNumber(); })) << c.name;
        session().run(c.action);
        EXPECT_TRUE(runUntil([&] { return panel->isClosed() && !viewable(panel->windowNumber()); }))
            << c.name;
        EXPECT_TRUE(runUntil([&] { return activeWindow() == c.focused && inputFocus() == c.focused; }))
            << c.name << std::hex << ": active " << activeWindow() << " focus " << inputFocus();
        EXPECT_FALSE(application_->isActive()) << c.name;
    }
}

// A panel stands above the overlay shown after it, and the program's other windows (as the
// tray icon is) still get their clicks while it is open, without closing it.
TEST_F(X11WindowSystemTest, APanelStaysAboveTheOverlayAndTheProgramsOtherWindowsGetTheirClicks) {
    auto panel = std::make_shared<ClosingPanel>(Rect{300, 300, 300, 200});
    application_->activate(true);
    panel->orderFront();
    panel->makeKeyWindow();
    ASSERT_TRUE(runUntil([&] { return inputFocus() == panel->windowNumber(); }));
    const auto w = overlay(Rect{0, 0, kWidth, kHeight}, Color{1, 0, 0, 1});
    w->orderFront();
    ASSERT_TRUE(runUntil([&] { return viewable(w->windowNumber()); }));
    const auto above = [&] {
        const auto order = stackingOrder();
        const auto at = [&](xcb_window_t id) {
            return std::find(order.begin(), order.end(), id) - order.begin();
        };
        return at(panel->windowNumber()) > at(w->windowNumber());
    };
    EXPECT_TRUE(runUntil(above)) << "the overlay covers the panel";

    // A window of the program's own connection that is none of its windows, as the tray icon.
    xcb_connection_t* c = connection_->xcb();
    const xcb_window_t icon = xcb_generate_id(c);
    const std::uint32_t values[] = {0x0000FF, 1, XCB_EVENT_MASK_BUTTON_PRESS};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, icon, connection_->root(), 1800, 20, 24, 24, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(c, icon);
    const std::uint32_t top = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, icon, XCB_CONFIG_WINDOW_STACK_MODE, &top);
    xcb_flush(c);
    int presses = 0;
    const auto handler = connection_->addEventHandler([&](const xcb_generic_event_t& e) {
        if ((e.response_type & 0x7f) == XCB_BUTTON_PRESS &&
            reinterpret_cast<const xcb_button_press_event_t&>(e).event == icon)
            ++presses;
    });
    ASSERT_TRUE(runUntil([&] { return viewable(icon); }));
    session().run({"xdotool", "mousemove", "1810", "30", "click", "1"});
    EXPECT_TRUE(runUntil([&] { return presses == 1; }));
    EXPECT_TRUE(panel->isMainWindow());
    EXPECT_TRUE(viewable(panel->windowNumber()));
    connection_->removeEventHandler(handler);
    xcb_destroy_window(c, icon);
    w->close();
    panel->close();
    application_->deactivate();
}

// A left press goes to the deepest view under the pointer and the release to the view that
// took the press, wherever the pointer is then.
TEST_F(X11WindowSystemTest, ClicksReachTheDeepestViewAndReleasesFollowThePress) {
    auto w = overlay(Rect{0, 0, 400, 300}, Color{0, 0, 1, 1});
    auto content = std::make_shared<Spot>(Color{0, 0, 1, 1});
    auto inner = std::make_shared<Spot>(Color{1, 1, 0, 1});
    inner->frame = Rect{100, 100, 50, 50};  // content points, bottom-left origin
    content->addSubview(inner);
    w->setContentView(content);
    w->makeKeyAndOrderFront();
    // The inner view lies at root pixels x 100..150, y (1080-150)..(1080-100).
    ASSERT_TRUE(runUntil([&] { return screenPixel(120, kHeight - 120) == 0xFFFF00u; }));
    session().run({"xdotool", "mousemove", "120", std::to_string(kHeight - 120), "mousedown", "1"});
    ASSERT_TRUE(runUntil([&] { return inner->downs == 1; }));
    session().run({"xdotool", "mousemove", "300", std::to_string(kHeight - 250), "mouseup", "1"});
    EXPECT_TRUE(runUntil([&] { return inner->ups == 1; }));
    EXPECT_EQ(content->downs, 0);
    session().run({"xdotool", "click", "1"});
    EXPECT_TRUE(runUntil([&] { return content->downs == 1 && content->ups == 1; }));
    EXPECT_EQ(inner->downs, 1);
}

// A window that another window covered is drawn again when it is uncovered.
TEST_F(X11WindowSystemTest, AnUncoveredWindowIsDrawnAgain) {
    auto w = overlay(Rect{0, 580, 500, 500}, Color{1, 0, 1, 1});
    w->orderFront();
    ASSERT_TRUE(runUntil([&] { return screenPixel(50, 50) == 0xFF00FFu; }));
    // An override-redirect window of another client over it, then gone.
    xcb_connection_t* c = probe().xcb();
    const xcb_window_t cover = xcb_generate_id(c);
    const std::uint32_t values[] = {0x000000, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, cover, probe().root(), 0, 0, 300, 300, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, cover);
    xcb_flush(c);
    ASSERT_TRUE(runUntil([&] { return screenPixel(50, 50) == 0x000000u; }));
    xcb_destroy_window(c, cover);
    xcb_flush(c);
    EXPECT_TRUE(runUntil([&] { return screenPixel(50, 50) == 0xFF00FFu; }));
}

// A change in part of a window is drawn and sent alone: the new part shows, and the rest of
// the window keeps what it showed (here a patch another client painted into it, which a
// picture sent whole would cover).
TEST_F(X11WindowSystemTest, AChangedPartIsSentAloneAndTheRestStaysAsItWas) {
    auto w = overlay(Rect{0, 580, 500, 500}, Color{0, 0, 1, 1});
    platform::NodeRef node;
    auto view = cardScene(node);
    w->setContentView(view);
    w->orderFront();
    ASSERT_TRUE(
        runUntil([&] { return screenPixel(125, 125) == 0xFF0000u && screenPixel(440, 40) == 0x0000FFu; }));
    // The exposure of the window's showing (which sends it whole) is handled before the patch:
    // it lies before this round trip's answer.
    xcb_connection_t* own = connection_->xcb();
    XcbPtr<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(own, xcb_get_input_focus(own), nullptr));
    connection_->dispatchQueued();

    xcb_connection_t* c = probe().xcb();
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const std::uint32_t green = 0x00FF00;
    xcb_create_gc(c, gc, w->windowNumber(), XCB_GC_FOREGROUND, &green);
    const xcb_rectangle_t patch{400, 20, 80, 40};
    xcb_poly_fill_rectangle(c, w->windowNumber(), gc, 1, &patch);
    xcb_free_gc(c, gc);
    xcb_flush(c);
    ASSERT_TRUE(runUntil([&] { return screenPixel(440, 40) == 0x00FF00u; }));

    struct Step {
        platform::Vector3 at;
        int x, y;  // the pixel it then covers
    };
    int lastX = 125, lastY = 125;
    for (const Step& step : {Step{{0.25, -0.25, 0}, 375, 375}, Step{{-0.25, -0.25, 0}, 125, 375}}) {
        node->position = step.at;
        EXPECT_TRUE(runUntil([&] {
            return screenPixel(step.x, step.y) == 0xFF0000u && screenPixel(lastX, lastY) == 0x0000FFu;
        })) << step.x
            << "," << step.y;
        EXPECT_EQ(screenPixel(440, 40), 0x00FF00u) << "sent only where the card was and is";
        lastX = step.x, lastY = step.y;
    }
}

// The overlay is drawn when its scene changes and only then: however often the loop wakes,
// a still scene is not rendered again; a moved card is drawn at once, step by step.
TEST_F(X11WindowSystemTest, TheOverlayIsDrawnWhenItsSceneChangesAndOnlyThen) {
    auto w = overlay(Rect{0, 580, 500, 500}, Color{0, 0, 1, 1});
    platform::NodeRef node;
    auto view = cardScene(node);
    w->setContentView(view);
    w->orderFront();
    ASSERT_TRUE(runUntil([&] { return screenPixel(125, 125) == 0xFF0000u; }));
    struct Step {
        platform::Vector3 at;
        int x, y;  // the pixel it then covers
    };
    const auto moveTo = [&](const Step& step) {
        node->position = step.at;
        EXPECT_TRUE(runUntil([&] { return screenPixel(step.x, step.y) == 0xFF0000u; }))
            << step.x << "," << step.y;
    };
    moveTo(Step{{0.25, -0.25, 0}, 375, 375});

    // The loop wakes a hundred times over more than a second, the values written again.
    const std::uint64_t rendered = view->renderer().frameNumber();
    int wakes = 0;
    const auto waker = loop_->scheduleTimer(0.012, true, [&](platform::Timer&) {
        ++wakes;
        node->position = platform::Vector3{node->position};
    });
    EXPECT_TRUE(runUntil([&] { return wakes >= 100; }));
    EXPECT_EQ(view->renderer().frameNumber(), rendered) << "a still scene was rendered again";
    moveTo(Step{{-0.25, -0.25, 0}, 125, 375});
    moveTo(Step{{-0.25, 0.25, 0}, 125, 125});
    waker->invalidate();
    EXPECT_LE(view->renderer().frameNumber(), rendered + 2) << "rendered only for the steps";
}

// A still panel is not drawn again, however long it stands and however the pointer moves
// over it (input, after which content that cannot tell its changes is drawn at the fast
// rate); a change in it is drawn at once.
TEST_F(X11WindowSystemTest, AStillPanelIsDrawnOnlyWhenSomethingInItChanges) {
    auto panel = std::make_shared<ClosingPanel>(Rect{300, 300, 300, 200});
    panel->setFloatingPanel(true);
    const auto swatch = std::make_shared<Swatch>();
    panel->setContentView(std::make_shared<platform::ui::HostingView>(swatch));
    panel->orderFront();
    // The content's middle, in root pixels, below the title bar.
    const int x = 450, y = kHeight - (300 + 200 + 28) + 28 + 100;
    ASSERT_TRUE(runUntil([&] { return screenPixel(x, y) == 0x00FF00u; }));
    // The draw after the first, which finds that the panel can tell its changes.
    ASSERT_TRUE(runUntil([&] { return panel->contentTellsChanges(); }));
    const int painted = swatch->counter->paints;

    for (int step = 0; step < 10; ++step)
        session().run({"xdotool", "mousemove", std::to_string(x - 100 + 20 * step), std::to_string(y)});
    // The moves reached the program before the answer to this round trip.
    xcb_connection_t* own = connection_->xcb();
    XcbPtr<xcb_get_input_focus_reply_t> done(
        xcb_get_input_focus_reply(own, xcb_get_input_focus(own), nullptr));
    // The loop wakes a hundred times over more than a second, longer than the slowest pace
    // of content that cannot tell its changes.
    int wakes = 0;
    const auto waker = loop_->scheduleTimer(0.012, true, [&](platform::Timer&) { ++wakes; });
    EXPECT_TRUE(runUntil([&] { return wakes >= 100; }));
    waker->invalidate();
    EXPECT_EQ(swatch->counter->paints, painted) << "a still panel was drawn again";

    swatch->red.set(true);
    EXPECT_TRUE(runUntil([&] { return screenPixel(x, y) == 0xFF0000u; }));
    EXPECT_GT(swatch->counter->paints, painted);
    EXPECT_LE(swatch->counter->paints, painted + 2) << "drawn for the change only";
    panel->close();
}

// The overlay taken off the screen keeps no canvas and its scene no frame; shown again, it is
// drawn whole as its scene is now (the card moved while it was hidden).
TEST_F(X11WindowSystemTest, AHiddenOverlayKeepsNoFrameAndIsDrawnWholeWhenShownAgain) {
    const std::size_t before = platform::Image::largeBytesInUse();
    auto w = overlay(Rect{0, 580, 500, 500}, Color{0, 0, 1, 1});
    platform::NodeRef node;
    auto view = cardScene(node);
    w->setContentView(view);
    for (int round = 0; round < 2; ++round) {
        // The card where this round puts it, and where the round before had it.
        const int x = round ? 375 : 125, was = round ? 125 : 375;
        w->orderFront();
        EXPECT_TRUE(runUntil([&] {
            return screenPixel(x, 125) == 0xFF0000u && screenPixel(was, 125) == 0x0000FFu;
        })) << "round "
            << round;
        EXPECT_EQ(windows_->canvasBytes(), std::size_t(500) * 500 * 4);
        w->close();
        EXPECT_TRUE(runUntil([&] { return !viewable(w->windowNumber()); }));
        EXPECT_EQ(windows_->canvasBytes(), 0u) << "round " << round;
        EXPECT_LE(platform::Image::largeBytesInUse(), before) << "round " << round;
        node->position = {0.25, 0.25, 0};
    }
}

// A window without area (a Space placeholder) marks its desktop without being mapped: no
// window manager takes it on or gives it the focus; it is listed on the desktop it was first
// shown on, and bringing it forward from another desktop brings that desktop back while the
// client keeps the focus.
TEST_F(X11WindowSystemTest, AnEmptyWindowMarksItsDesktopUnseen) {
    const xcb_window_t client = activeClient("cyan");
    auto w = std::make_shared<platform::Window>(Rect{900, 500, 0, 0},
                                                WindowStyle::Titled | WindowStyle::UtilityWindow,
                                                platform::BackingStoreType::Buffered, true);
    w->setTitle("placeholder");
    w->orderFront();
    const xcb_window_t id = w->windowNumber();
    const auto marks = [&] {
        std::vector<std::pair<std::string, std::uint32_t>> out;
        for (const auto& m : windows_->desktopMarks())
            out.emplace_back(m.name.value_or(""), m.desktop.value_or(99));
        return out;
    };
    ASSERT_TRUE(runUntil([&] { return !marks().empty(); }));
    EXPECT_EQ(marks(), (std::vector<std::pair<std::string, std::uint32_t>>{{"placeholder", 0}}));
    EXPECT_FALSE(viewable(id));
    EXPECT_FALSE(managed(id));
    const auto listed = session().rootCardinals("_NET_CLIENT_LIST");
    EXPECT_EQ(std::find(listed.begin(), listed.end(), id), listed.end());

    session().run({"xdotool", "set_desktop", "2"});
    ASSERT_TRUE(runUntil(
        [&] { return session().rootCardinals("_NET_CURRENT_DESKTOP") == std::vector<std::uint32_t>{2}; }));
    EXPECT_EQ(marks(), (std::vector<std::pair<std::string, std::uint32_t>>{{"placeholder", 0}}));
    application_->activate(true);
    w->orderFront();
    w->makeKeyWindow();
    EXPECT_TRUE(runUntil(
        [&] { return session().rootCardinals("_NET_CURRENT_DESKTOP") == std::vector<std::uint32_t>{0}; }));
    EXPECT_TRUE(runUntil([&] { return activeWindow() == client && inputFocus() == client; }))
        << std::hex << "active " << activeWindow() << " focus " << inputFocus();
    EXPECT_FALSE(viewable(id));
    w->close();
    application_->deactivate();
}

// Typing into a text field: a click starts the editing, keys insert their text, Backspace
// takes one character back and Return commits.
TEST_F(X11WindowSystemTest, KeysTypeIntoTheClickedTextField) {
    ASSERT_TRUE(keyboard_->ready());
    auto w = overlay(Rect{0, 0, 400, 300}, Color{0.5, 0.5, 0.5, 1});
    auto content = std::make_shared<Spot>(Color{0.5, 0.5, 0.5, 1});
    auto field = std::make_shared<platform::ui::TextFieldView>();
    field->frame = Rect{20, 20, 200, 30};
    std::string text = "old";
    int commits = 0;
    field->text.get = [&] { return text; };
    field->text.set = [&](const std::string& t) { text = t; };
    field->onCommit = [&] { ++commits; };
    content->addSubview(field);
    w->setContentView(content);
    application_->activate(true);
    // The window manager may still be giving the focus back after the windows of the test
    // before went (late on a busy machine): ask again until the window has it.
    ASSERT_TRUE(runUntil([&] {
        if (inputFocus() == w->windowNumber()) return true;
        w->makeKeyAndOrderFront();
        return false;
    })) << std::hex
        << "focus " << inputFocus() << " window " << w->windowNumber() << " viewable "
        << viewable(w->windowNumber()) << " override " << overrideRedirect(w->windowNumber());
    session().run({"xdotool", "mousemove", "50", std::to_string(kHeight - 35), "click", "1"});
    session().run({"xdotool", "key", "--delay", "5", "BackSpace", "BackSpace", "BackSpace", "H", "e", "y",
                   "x", "BackSpace", "exclam", "Return"});
    EXPECT_TRUE(runUntil([&] { return commits == 1; }));
    EXPECT_EQ(text, "Hey!");
}

// The cursor stack's top cursor shows over the program's windows: the pointing hand while it
// is pushed, the arrow again once it is popped.
TEST_F(X11WindowSystemTest, TheTopCursorShowsOverTheProgramsWindows) {
    auto w = overlay(Rect{0, 0, 400, 300}, Color{0, 0.5, 0, 1});
    w->orderFront();
    ASSERT_TRUE(runUntil([&] { return screenPixel(200, kHeight - 150) == 0x008000u; }));
    session().run({"xdotool", "mousemove", "200", std::to_string(kHeight - 150)});
    xcb_connection_t* c = probe().xcb();
    XcbPtr<xcb_xfixes_query_version_reply_t> version(
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
    ASSERT_TRUE(version);
    // The cursor's shape as the server shows it: size and hot spot.
    const auto shown = [&] {
        XcbPtr<xcb_xfixes_get_cursor_image_reply_t> image(
            xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
        return image ? std::vector<int>{image->width, image->height, image->xhot, image->yhot}
                     : std::vector<int>{};
    };
    const auto arrowShape = [&] {
        cursors_->push(platform::Cursors::Kind::Arrow);
        runUntil([] { return true; });
        const auto s = shown();
        cursors_->pop();
        return s;
    }();
    ASSERT_FALSE(arrowShape.empty());
    cursors_->push(platform::Cursors::Kind::PointingHand);
    EXPECT_EQ(cursors_->current(), platform::Cursors::Kind::PointingHand);
    EXPECT_TRUE(runUntil([&] { return !shown().empty() && shown() != arrowShape; }));
    cursors_->pop();
    EXPECT_TRUE(runUntil([&] { return shown() == arrowShape; }));
    EXPECT_EQ(cursors_->current(), platform::Cursors::Kind::Arrow);
}

}  // namespace
