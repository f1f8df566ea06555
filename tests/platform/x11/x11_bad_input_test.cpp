#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/x11/connection/x11_compound_text.h"
#include "platform/x11/connection/x11_property.h"
#include "platform/x11/desktop/x11_desktop_services.h"
#include "tests/platform/x11/x11_suite.h"
#include "tests/platform/x11/x11_test_client.h"
#include "tests/platform/x11/x11_test_window.h"

namespace {

using platform::Dictionary;
using platform::List;
using platform::x11::X11Connection;
using platform::x11::X11DesktopServices;
using vantorel::testing::setProperty;
using vantorel::testing::TestClient;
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

// A window that says nothing of itself belongs to the process that made it, and has no name.
TEST_F(X11BadInputTest, AWindowWithoutPropertiesBelongsToTheProcessThatMadeIt) {
    TestClient bare(session(), {TestWindow{}});
    ASSERT_EQ(bare.windows.size(), 1u);
    ASSERT_TRUE(session().waitForListed(bare.windows[0]));
    const List l = list();
    const Dictionary* e = entry(l, bare.windows[0]);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->at("kCGWindowOwnerPID").toInteger(), bare.pid);
    EXPECT_EQ(e->count("kCGWindowOwnerName"), 0u);
    EXPECT_EQ(e->count("kCGWindowName"), 0u);
    EXPECT_EQ(e->count("kCGWindowBounds"), 1u);
    EXPECT_FALSE(services->applications().frontmost() &&
                 services->applications().frontmost()->processIdentifier() == 0);
    bare.end();
    EXPECT_TRUE(session().waitForListed(bare.windows[0], false));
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
    // The window is this test's: the pid written as text is not taken.
    EXPECT_EQ(e->at("kCGWindowOwnerPID").toInteger(), ::getpid());
    EXPECT_EQ(e->count("kCGWindowName"), 0u);
    EXPECT_EQ(e->at("kCGWindowLayer").toInteger(), 0);
}

TEST_F(X11BadInputTest, NamesThatAreNotUtf8AreMadeReadable) {
    const xcb_window_t utf8 = window(TestWindow{.netName = std::string("\xff\xfe"
                                                                       "Ab\xc3",
                                                                       5)});
    const xcb_window_t latin1 = window(TestWindow{.wmName = std::string("Caf\xe9", 4)});
    // "Привет" as an old client in a Cyrillic locale writes it.
    const xcb_window_t compound = window(TestWindow{.compoundName = "\x1b-L\xbf\xe0\xd8\xd2\xd5\xe2"});
    const List l = list();
    ASSERT_TRUE(entry(l, utf8));
    ASSERT_TRUE(entry(l, latin1));
    ASSERT_TRUE(entry(l, compound));
    EXPECT_EQ(*entry(l, compound)->at("kCGWindowName").text(), "Привет");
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
        // Runs as the list is asked for: the window goes while the window manager may still
        // list it, before its details are read.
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
    TestClient gone(session(), {TestWindow{.pid = 424299, .wmClass = std::string("gone\0Gone\0", 10)}});
    ASSERT_EQ(gone.windows.size(), 1u);
    const xcb_window_t w = gone.windows[0];
    ASSERT_TRUE(session().waitForListed(w));
    ASSERT_TRUE(session().run({"xdotool", "windowactivate", "--sync", std::to_string(w)}));
    connection->dispatchPending();
    const auto app = services->applications().frontmost();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->processIdentifier(), gone.pid);
    xcb_destroy_window(session().probe().xcb(), w);
    vantorel::testing::sync(session().probe());
    // Until the window manager has noticed, the request goes to a window that is gone:
    // the server refuses it and nothing else happens.
    app->activate(0);
    // The gone window gives no icon: the theme's generic one stands.
    EXPECT_TRUE(app->icon());
    ASSERT_TRUE(session().waitForListed(w, false));
    EXPECT_TRUE(X11Session::waitFor([&] {
        connection->dispatchPending();
        return app->isTerminated();
    }));
    EXPECT_FALSE(app->activate(0));
    connection->dispatchPending();
    EXPECT_TRUE(connection->checkConnection());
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
    for (const auto& c : cases) EXPECT_EQ(platform::validUtf8(c.in), c.out) << c.in;
}

// COMPOUND_TEXT as old clients write it: Latin-1 at first, then whatever sets they designate.
TEST(X11BadInputTextTest, CompoundTextIsDecodedByItsDesignations) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"Caf\xe9", "Café"},                                        // Latin-1 from the start
        {"\x1b-L\xbf\xe0\xd8\xd2\xd5\xe2 \x1b-A\xe9", "Привет é"},  // Cyrillic, then Latin-1 again
        {"\x1b-F\xe1\xe2\xe3", "αβγ"},                              // Greek
        {"\x1b-B\xb1\xe6", "ąć"},                                   // Latin-2
        {"\x1b$)B\xc6\xfc\xcb\xdc", "日本"},                        // JIS X 0208, right half
        {"\x1b$(B\x46\x7c\x4b\x5c\x1b(B!", "日本!"},                // left half, then ASCII
        {"\x1b$)A\xd6\xd0\xce\xc4", "中文"},                        // GB 2312
        {"\x1b$)C\xc7\xd1", "한"},                                  // KS C 5601
        {"\x1b)I\xb1\xb2", "ｱｲ"},                                   // half-width katakana
        {"\x1b(J\x5c"
         "1",
         "¥1"},                                    // JIS Roman
        {"a\x1b%G\xe2\x82\xac\x1b%@\xe9", "a€é"},  // a UTF-8 segment
        {"\x1b%/1\x80\x8biso8859-5\x02\xb0"
         "b",
         "Аb"},  // a named segment
        {"\x9b"
         "1]right\x9b]",
         "right"},  // direction marks
        {"a\x1b$)Zbc\xa1\xa1"
         "d",
         "abc\xEF\xBF\xBD"
         "d"},                            // an unknown set
        {"\x1b$)B\xc6", "\xEF\xBF\xBD"},  // a character cut short
        {"x\x1b", "x"},                   // an escape cut short
        {"\x1b%/1\xff\xff", ""},          // a segment longer than the text
        {"\x01tab\there", "tab\there"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::x11::compoundTextToUtf8(c.in), c.out) << c.in;
}

}  // namespace
