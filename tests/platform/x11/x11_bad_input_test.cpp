#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/x11/x11_desktop_services.h"
#include "platform/x11/x11_property.h"
#include "tests/platform/x11/x11_suite.h"
#include "tests/platform/x11/x11_test_window.h"

namespace {

using platform::Dictionary;
using platform::List;
using platform::x11::X11Connection;
using platform::x11::X11DesktopServices;
using vantorel::testing::setProperty;
using vantorel::testing::TestWindow;
using vantorel::testing::X11Session;

// What other programs may put on their windows: nothing at all, values of the wrong type,
// names that are not UTF-8, windows that go away while they are read.
class X11BadInputTest : public vantorel::testing::X11Suite<X11BadInputTest> {
protected:
    void SetUp() override {
        X11Suite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        connection = std::make_unique<X11Connection>(session().display().c_str());
        connection->setLostHandler([this](const std::string& why) { lost.push_back(why); });
        services = std::make_unique<X11DesktopServices>(*connection);
    }
    void TearDown() override {
        services.reset();
        connection.reset();
        EXPECT_TRUE(lost.empty());
        if (!session_) return;
        for (const auto w : made) xcb_destroy_window(session().probe().xcb(), w);
        for (const auto w : made) session().waitForListed(w, false);
    }
    xcb_window_t window(TestWindow spec) {
        const xcb_window_t w = spec.make(session().probe());
        made.push_back(w);
        EXPECT_TRUE(session().waitForListed(w));
        return w;
    }
    const Dictionary* entry(const List& l, xcb_window_t w) {
        for (const auto& v : l) {
            const auto n = v.dictionary()->at("kCGWindowNumber").toInteger();
            if (n && *n == w) return v.dictionary();
        }
        return nullptr;
    }
    List list() {
        connection->dispatchPending();
        auto l = services->windowServer().onScreenWindowList();
        EXPECT_TRUE(l);
        return l.value_or(List{});
    }

    std::unique_ptr<X11Connection> connection;
    std::unique_ptr<X11DesktopServices> services;
    std::vector<xcb_window_t> made;
    std::vector<std::string> lost;
};

TEST_F(X11BadInputTest, AWindowWithoutPropertiesIsListedWithoutOwner) {
    const xcb_window_t bare = window(TestWindow{});
    const List l = list();
    const Dictionary* e = entry(l, bare);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->count("kCGWindowOwnerPID"), 0u);
    EXPECT_EQ(e->count("kCGWindowOwnerName"), 0u);
    EXPECT_EQ(e->count("kCGWindowName"), 0u);
    EXPECT_EQ(e->count("kCGWindowBounds"), 1u);
    EXPECT_FALSE(services->applications().frontmost() &&
                 services->applications().frontmost()->processIdentifier() == 0);
}

TEST_F(X11BadInputTest, PropertiesOfTheWrongTypeCountAsMissing) {
    const xcb_window_t w = window(TestWindow{});
    X11Connection& probe = session().probe();
    const std::string pidText = "4242";
    setProperty(probe, w, "_NET_WM_PID", XCB_ATOM_STRING, 8, pidText.data(), 4);
    const std::uint32_t number = 7;
    setProperty(probe, w, "_NET_WM_NAME", XCB_ATOM_CARDINAL, 32, &number, 1);
    setProperty(probe, w, "WM_NAME", XCB_ATOM_INTEGER, 32, &number, 1);
    setProperty(probe, w, "WM_CLASS", XCB_ATOM_CARDINAL, 32, &number, 1);
    const std::uint16_t shorts[] = {1, 2, 3, 4};
    setProperty(probe, w, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, 16, shorts, 4);
    setProperty(probe, w, "_NET_WM_DESKTOP", XCB_ATOM_STRING, 8, pidText.data(), 4);
    setProperty(probe, w, "_NET_WM_ICON", XCB_ATOM_STRING, 8, pidText.data(), 4);
    const std::uint32_t huge = 0xFFFFFFF0;
    setProperty(probe, w, "_VANTOREL_WINDOW_LEVEL", XCB_ATOM_CARDINAL, 32, &huge, 1);
    const std::uint32_t badState[] = {0xFFFFFF, 0};
    setProperty(probe, w, "_NET_WM_STATE", XCB_ATOM_ATOM, 32, badState, 2);
    const List l = list();
    const Dictionary* e = entry(l, w);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->count("kCGWindowOwnerPID"), 0u);
    EXPECT_EQ(e->count("kCGWindowName"), 0u);
    EXPECT_EQ(e->at("kCGWindowLayer").toInteger(), 0);
}

TEST_F(X11BadInputTest, NamesThatAreNotUtf8AreMadeReadable) {
    const xcb_window_t utf8 = window(TestWindow{.netName = std::string("\xff\xfe"
                                                                       "Ab\xc3",
                                                                       5)});
    const xcb_window_t latin1 = window(TestWindow{.wmName = std::string("Caf\xe9", 4)});
    const List l = list();
    ASSERT_TRUE(entry(l, utf8));
    ASSERT_TRUE(entry(l, latin1));
    EXPECT_EQ(*entry(l, utf8)->at("kCGWindowName").text(),
              "\xEF\xBF\xBD\xEF\xBF\xBD"
              "Ab\xEF\xBF\xBD");
    EXPECT_EQ(*entry(l, latin1)->at("kCGWindowName").text(), "Caf\xC3\xA9");
}

// A window listed by the window manager that is gone by the time its details are asked
// for is left out; the others stay.
TEST_F(X11BadInputTest, AWindowThatVanishesBetweenTwoRequestsIsLeftOut) {
    const xcb_window_t stays = window(TestWindow{.netName = "stays"});
    const xcb_window_t goes = window(TestWindow{.netName = "goes"});
    services->windowServer().setUnmanagedWindows([&] {
        // Runs after the stacking list was read: the window goes before its details are read.
        xcb_destroy_window(session().probe().xcb(), goes);
        vantorel::testing::sync(session().probe());
        return std::vector<xcb_window_t>{0x7FFFFFF};  // and one that never existed
    });
    const List l = list();
    EXPECT_TRUE(entry(l, stays));
    EXPECT_FALSE(entry(l, goes));
    EXPECT_FALSE(entry(l, 0x7FFFFFF));
    // The errors the server sent back for them are read and passed over.
    connection->dispatchPending();
    EXPECT_TRUE(connection->checkConnection());
}

TEST_F(X11BadInputTest, AnApplicationWhoseWindowVanishedIsNoTrouble) {
    const xcb_window_t w = window(TestWindow{.pid = 424299, .wmClass = std::string("gone\0Gone\0", 10)});
    ASSERT_TRUE(session().run({"xdotool", "windowactivate", "--sync", std::to_string(w)}));
    connection->dispatchPending();
    const auto app = services->applications().frontmost();
    ASSERT_TRUE(app);
    xcb_destroy_window(session().probe().xcb(), w);
    vantorel::testing::sync(session().probe());
    // Until the window manager has noticed, the request goes to a window that is gone:
    // the server refuses it and nothing else happens.
    app->activate(0);
    EXPECT_FALSE(app->icon());
    ASSERT_TRUE(session().waitForListed(w, false));
    EXPECT_TRUE(X11Session::waitFor([&] {
        connection->dispatchPending();
        return app->isTerminated();
    }));
    EXPECT_FALSE(app->activate(0));
    connection->dispatchPending();
    EXPECT_TRUE(connection->checkConnection());
    std::erase(made, w);
}

TEST(X11BadInputTextTest, InvalidUtf8IsReplacedByteByByte) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
        {"\xe2\x82\xac", "\xe2\x82\xac"},
        {"\xf0\x9f\x99\x82", "\xf0\x9f\x99\x82"},
        {"\xc0\xaf", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // overlong
        {"\xed\xa0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // a surrogate
        {"\xe2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // cut short
        {"\xf4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // past U+10FFFF
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::x11::validUtf8(c.in), c.out) << c.in;
}

}  // namespace
