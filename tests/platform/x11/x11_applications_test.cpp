#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/imaging/image.h"
#include "platform/imaging/png_codec.h"
#include "platform/x11/x11_desktop_services.h"
#include "tests/platform/x11/x11_suite.h"
#include "tests/platform/x11/x11_test_window.h"

namespace {

namespace fs = std::filesystem;
using platform::Image;
using platform::RunningApplicationRef;
using platform::x11::DesktopEntries;
using platform::x11::DesktopEntry;
using platform::x11::X11Applications;
using platform::x11::X11Connection;
using platform::x11::X11DesktopServices;
using vantorel::testing::TestWindow;
using vantorel::testing::X11Session;

// A data folder with two desktop entries: one found by its StartupWMClass, one by its id
// as a GTK application id; the first names an icon file of its own.
class DataFolder {
public:
    DataFolder() : root_(fs::temp_directory_path() / ("vantorel-x11-apps-" + std::to_string(::getpid()))) {
        fs::create_directories(root_ / "applications/org.example");
        write("applications/org.example/Red.desktop",
              "[Desktop Entry]\nType=Application\nName=Red Terminal\nIcon=" + (root_ / "red.png").string() +
                  "\nStartupWMClass=RedTerm\n");
        write("applications/org.example.Gtk.desktop", "[Desktop Entry]\nType=Application\nName=Gtk Thing\n");
        write("applications/hidden.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n");
        platform::writePng(*Image::solid(8, 8, platform::Rgba8{255, 0, 0, 255}), root_ / "red.png");
    }
    ~DataFolder() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    DesktopEntries entries() const { return DesktopEntries({root_}); }

private:
    void write(const std::string& relative, const std::string& text) {
        std::ofstream(root_ / relative) << text;
    }
    fs::path root_;
};

class X11ApplicationsTest : public vantorel::testing::X11Suite<X11ApplicationsTest> {
protected:
    void SetUp() override {
        X11Suite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        connection = std::make_unique<X11Connection>(session().display().c_str());
        services = std::make_unique<X11DesktopServices>(*connection, data.entries());
    }
    void TearDown() override {
        services.reset();
        connection.reset();
        if (!session_) return;
        for (const auto pid : pids) session().end(pid);
        for (const auto w : made) xcb_destroy_window(session().probe().xcb(), w);
        for (const auto w : made) session().waitForListed(w, false);
    }
    X11Applications& apps() {
        connection->dispatchPending();
        return services->applications();
    }
    std::pair<pid_t, xcb_window_t> xterm(const std::string& cls, const std::string& title) {
        const pid_t pid = session().xterm(cls, title, "grey");
        pids.push_back(pid);
        return {pid, session().waitForWindow(pid)};
    }
    xcb_window_t window(TestWindow spec) {
        const xcb_window_t w = spec.make(session().probe());
        made.push_back(w);
        EXPECT_TRUE(session().waitForListed(w));
        return w;
    }
    bool activate(xcb_window_t w) {
        return session().run({"xdotool", "windowactivate", "--sync", std::to_string(w)}).has_value();
    }
    // Events are taken in first, as the run loop does before each of its items.
    RunningApplicationRef front() {
        connection->dispatchPending();
        return services->workspace().frontmostApplication();
    }

    DataFolder data;
    std::unique_ptr<X11Connection> connection;
    std::unique_ptr<X11DesktopServices> services;
    std::vector<pid_t> pids;
    std::vector<xcb_window_t> made;
};

TEST_F(X11ApplicationsTest, NamesComeFromDesktopEntriesElseTheClass) {
    const auto [redPid, red] = xterm("RedTerm", "Red");
    const auto [bluePid, blue] = xterm("BlueTerm", "Blue");
    const xcb_window_t gtk = window(TestWindow{
        .pid = 424201, .wmClass = std::string("thing\0Thing\0", 12), .applicationId = "org.example.Gtk"});
    ASSERT_TRUE(activate(red));
    const auto redApp = apps().application(redPid);
    ASSERT_TRUE(redApp);
    EXPECT_EQ(redApp->localizedName(), "Red Terminal");
    EXPECT_EQ(redApp->bundleIdentifier(), "org.example-Red");
    const auto blueApp = apps().application(bluePid);
    ASSERT_TRUE(blueApp);
    EXPECT_EQ(blueApp->localizedName(), "BlueTerm");
    EXPECT_EQ(blueApp->bundleIdentifier(), std::nullopt);
    const auto gtkApp = apps().application(424201);
    ASSERT_TRUE(gtkApp);
    EXPECT_EQ(gtkApp->localizedName(), "Gtk Thing");
    EXPECT_EQ(gtkApp->bundleIdentifier(), "org.example.Gtk");
    (void)blue, (void)gtk;
}

// The largest of a window's icons is the application's; without one the entry's icon stands.
TEST_F(X11ApplicationsTest, IconsFromTheWindowElseTheEntry) {
    std::vector<std::uint32_t> icons{2, 2, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 4, 4};
    for (int i = 0; i < 16; ++i) icons.push_back(0x800000FF);  // half-transparent blue
    window(TestWindow{.pid = 424202, .wmClass = std::string("iconic\0Iconic\0", 14), .icon = icons});
    const auto app = apps().application(424202);
    ASSERT_TRUE(app);
    const auto icon = app->icon();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width(), 4);
    EXPECT_EQ(icon->pixel(0, 0), platform::Rgba8::fromStraight(0, 0, 255, 0x80));

    const auto [redPid, red] = xterm("RedTerm", "Red");
    const auto redApp = apps().application(redPid);
    ASSERT_TRUE(redApp);
    const auto entryIcon = redApp->icon();
    ASSERT_TRUE(entryIcon);
    EXPECT_EQ(entryIcon->width(), 8);
    (void)red;
}

TEST_F(X11ApplicationsTest, WindowsOfOneProcessAreOneApplication) {
    const xcb_window_t first = window(TestWindow{.pid = 424203, .wmClass = std::string("two\0Two\0", 8)});
    const xcb_window_t second = window(TestWindow{.pid = 424203, .wmClass = std::string("two\0Two\0", 8)});
    ASSERT_TRUE(activate(second));
    ASSERT_TRUE(activate(first));
    EXPECT_EQ(apps().windowsOf(424203), (std::vector<xcb_window_t>{first, second}));
    const auto app = apps().application(424203);
    ASSERT_TRUE(app);
    EXPECT_EQ(app, services->applications().applicationFor(platform::x11::ClientInfo{.pid = 424203}));
}

TEST_F(X11ApplicationsTest, TheFrontApplicationOwnsTheActiveWindow) {
    const auto [redPid, red] = xterm("RedTerm", "Red");
    const auto [greenPid, green] = xterm("GreenTerm", "Green");
    ASSERT_TRUE(activate(red));
    ASSERT_TRUE(X11Session::waitFor([&] { return front() && front()->processIdentifier() == redPid; }));
    ASSERT_TRUE(activate(green));
    EXPECT_TRUE(X11Session::waitFor([&] { return front() && front()->processIdentifier() == greenPid; }));
    const auto self = services->workspace().currentApplication();
    EXPECT_EQ(self->processIdentifier(), ::getpid());
    EXPECT_EQ(self->localizedName(), "Vantorel_x11_tests");
    EXPECT_FALSE(self->isTerminated());
}

// Activation goes to the application's most recent window, through the window manager.
TEST_F(X11ApplicationsTest, ActivationBringsTheMostRecentWindowForward) {
    const xcb_window_t older = window(TestWindow{.pid = 424204, .wmClass = std::string("act\0Act\0", 8)});
    const xcb_window_t newer = window(TestWindow{.pid = 424204, .wmClass = std::string("act\0Act\0", 8)});
    const auto [redPid, red] = xterm("RedTerm", "Red");
    ASSERT_TRUE(activate(older));
    ASSERT_TRUE(activate(newer));
    ASSERT_TRUE(activate(red));
    const auto app = apps().application(424204);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->activate(platform::ActivateAllWindows));
    EXPECT_TRUE(X11Session::waitFor([&] {
        const auto active = session().rootCardinals("_NET_ACTIVE_WINDOW");
        return !active.empty() && active[0] == newer;
    }));
    EXPECT_TRUE(X11Session::waitFor([&] { return front() && front()->processIdentifier() == 424204; }));
}

TEST_F(X11ApplicationsTest, AnApplicationWhoseLastWindowGoesHasTerminated) {
    const auto [pid, w] = xterm("RedTerm", "Red");
    const auto app = apps().application(pid);
    ASSERT_TRUE(app);
    EXPECT_FALSE(app->isTerminated());
    session().end(pid);
    EXPECT_TRUE(X11Session::waitFor([&] {
        connection->dispatchPending();
        return app->isTerminated();
    }));
    EXPECT_FALSE(app->activate(0));
    EXPECT_FALSE(apps().application(pid));
    (void)w;
}

TEST(X11ApplicationsEntryTest, ParsesOnlyShownApplicationEntries) {
    const struct {
        const char* text;
        std::optional<std::string> name;
    } cases[] = {
        {"[Desktop Entry]\nType=Application\nName=Files\nIcon=files\n", "Files"},
        {"[Desktop Entry]\r\nType=Application\r\nName = Files\r\n", "Files"},
        {"[Desktop Entry]\nType=Link\nName=Site\n", std::nullopt},
        {"[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n", std::nullopt},
        {"[Desktop Action new]\nName=New\n[Desktop Entry]\nType=Application\nName=Main\n", "Main"},
        {"[Desktop Entry]\nType=Application\n", std::nullopt},
        {"garbage\0\xff\n", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto entry = DesktopEntries::parse("id", c.text);
        EXPECT_EQ(entry ? std::optional(entry->name) : std::nullopt, c.name) << c.text;
    }
}

TEST(X11ApplicationsEntryTest, IconValuesThatAreNotWellFormedGiveNoIcon) {
    const std::vector<std::vector<std::uint32_t>> bad{
        {}, {1}, {2, 2, 1, 2, 3}, {0, 0}, {5000, 1, 0}, {0xFFFFFFFF, 0xFFFFFFFF, 1},
    };
    for (const auto& v : bad) EXPECT_FALSE(X11Applications::largestIcon(v)) << v.size();
    // A good icon before a cut one still counts.
    EXPECT_TRUE(X11Applications::largestIcon({1, 1, 0xFF00FF00, 4, 4, 1, 2}));
}

}  // namespace
