#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/imaging/image.h"
#include "platform/imaging/png_codec.h"
#include "platform/x11/connection/x11_property.h"
#include "platform/x11/desktop/x11_desktop_services.h"
#include "tests/platform/x11/x11_suite.h"
#include "tests/platform/x11/x11_test_client.h"
#include "tests/platform/x11/x11_test_window.h"

namespace {

namespace fs = std::filesystem;
using platform::Image;
using platform::RunningApplicationRef;
using platform::x11::ApplicationKey;
using platform::x11::ClientInfo;
using platform::x11::ProgramIdentity;
using platform::x11::X11Applications;
using platform::x11::X11Connection;
using platform::x11::X11DesktopServices;
using platform::xdg::DesktopEntries;
using platform::xdg::DesktopEntry;
using vantorel::testing::TestClient;
using vantorel::testing::TestWindow;
using vantorel::testing::X11Session;

// The host name as clients write it in WM_CLIENT_MACHINE.
std::string hostName() {
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return host;
}

// An identifier that no process has.
bool noProcessHas(std::int32_t id) { return ::kill(id, 0) == -1 && errno == ESRCH; }

// Whether an image has a pixel that is not fully transparent.
bool showsSomething(const Image& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y).a != 0) return true;
    return false;
}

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

// The X desktop's applications made over a connection of their own, beside a data folder, and
// the clients a test starts.
template <class Tag>
class ApplicationsFixture : public vantorel::testing::X11Suite<Tag> {
protected:
    using Suite = vantorel::testing::X11Suite<Tag>;
    using Suite::session;
    using Suite::session_;

    void SetUp() override {
        Suite::SetUp();
        if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;
        connection = std::make_unique<X11Connection>(session().display().c_str());
        services = std::make_unique<X11DesktopServices>(*connection, data.entries());
    }
    void TearDown() override {
        services.reset();
        connection.reset();
        if (!session_) return;
        for (const auto pid : pids) session().end(pid);
        for (auto& c : clients) {
            const auto windows = c->windows;
            c->end();
            for (const auto w : windows) session().waitForListed(w, false);
        }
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
    // Windows of a process of their own.
    TestClient& client(std::vector<TestWindow> specs) {
        clients.push_back(std::make_unique<TestClient>(session(), specs));
        for (const auto w : clients.back()->windows) EXPECT_TRUE(session().waitForListed(w));
        EXPECT_EQ(clients.back()->windows.size(), specs.size());
        return *clients.back();
    }
    bool activate(xcb_window_t w) {
        return session().run({"xdotool", "windowactivate", "--sync", std::to_string(w)}).has_value();
    }
    bool isActive(xcb_window_t w) {
        return X11Session::waitFor([&] {
            const auto active = session().rootCardinals("_NET_ACTIVE_WINDOW");
            return !active.empty() && active[0] == w;
        });
    }
    // The application of a listed window.
    std::shared_ptr<platform::x11::X11RunningApplication> appOf(xcb_window_t w) {
        apps().update();
        return services->applications().applicationFor(ClientInfo{.window = w});
    }
    // Sets a property of another client's window as a user would, with xprop.
    bool setCardinal(xcb_window_t w, const std::string& name, std::uint32_t value) {
        return session()
            .run({"xprop", "-id", std::to_string(w), "-f", name, "32c", "-set", name, std::to_string(value)})
            .has_value();
    }
    // The owner the window list gives a window.
    std::optional<std::int64_t> listedOwner(xcb_window_t w) {
        connection->dispatchPending();
        for (const auto& v : services->windowServer().onScreenWindowList().value_or(platform::List{})) {
            const auto& d = *v.dictionary();
            if (d.at("kCGWindowNumber").toInteger() != std::int64_t{w}) continue;
            const auto owner = d.find("kCGWindowOwnerPID");
            return owner == d.end() ? std::nullopt : owner->second.toInteger();
        }
        return std::nullopt;
    }
    // A client that the test starts and that sets no _NET_WM_PID: its managed window.
    std::pair<pid_t, xcb_window_t> xcalc() {
        const pid_t pid = session().spawn({"xcalc"});
        pids.push_back(pid);
        const xcb_window_t found = session().waitForWindowOfClass("XCalc", seenCalcs);
        seenCalcs.push_back(found);
        return {pid, found};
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
    std::vector<std::unique_ptr<TestClient>> clients;
    std::vector<xcb_window_t> seenCalcs;
};

class X11ApplicationsTest : public ApplicationsFixture<X11ApplicationsTest> {};

// A server that does not say which process holds a connection (as a remote display or a
// server without X-Resource): the clients' own statements are all there is.
class X11ApplicationsWithoutResourcesTest : public ApplicationsFixture<X11ApplicationsWithoutResourcesTest> {
public:
    static X11Session::Options options() { return {.serverArguments = {"-extension", "X-Resource"}}; }
};

TEST_F(X11ApplicationsTest, NamesComeFromDesktopEntriesElseTheClass) {
    const auto [redPid, red] = xterm("RedTerm", "Red");
    const auto [bluePid, blue] = xterm("BlueTerm", "Blue");
    const TestClient& gtk = client({TestWindow{
        .pid = 424201, .wmClass = std::string("thing\0Thing\0", 12), .applicationId = "org.example.Gtk"}});
    ASSERT_TRUE(activate(red));
    const auto redApp = apps().application(redPid);
    ASSERT_TRUE(redApp);
    EXPECT_EQ(redApp->localizedName(), "Red Terminal");
    EXPECT_EQ(redApp->bundleIdentifier(), "org.example-Red");
    const auto blueApp = apps().application(bluePid);
    ASSERT_TRUE(blueApp);
    EXPECT_EQ(blueApp->localizedName(), "BlueTerm");
    EXPECT_EQ(blueApp->bundleIdentifier(), std::nullopt);
    const auto gtkApp = apps().application(gtk.pid);
    ASSERT_TRUE(gtkApp);
    EXPECT_EQ(gtkApp->localizedName(), "Gtk Thing");
    EXPECT_EQ(gtkApp->bundleIdentifier(), "org.example.Gtk");
    (void)blue;
}

// The largest of a window's icons is the application's; without one the entry's icon stands.
TEST_F(X11ApplicationsTest, IconsFromTheWindowElseTheEntry) {
    std::vector<std::uint32_t> icons{2, 2, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 4, 4};
    for (int i = 0; i < 16; ++i) icons.push_back(0x800000FF);  // half-transparent blue
    const TestClient& iconic =
        client({TestWindow{.pid = 424202, .wmClass = std::string("iconic\0Iconic\0", 14), .icon = icons}});
    const auto app = apps().application(iconic.pid);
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

// With neither a window icon nor an entry, the icon theme's generic application icon stands
// (at a size of at most 256 pixels where the theme has one).
TEST_F(X11ApplicationsTest, AnApplicationWithoutIconsGetsTheGenericOne) {
    X11Applications installed(*connection);  // the desktop's own data folders and icon themes
    const auto [pid, w] = xterm("PlainTerm", "Plain");
    ASSERT_FALSE(session().hasProperty(w, "_NET_WM_ICON"));
    const auto app = installed.application(pid);
    ASSERT_TRUE(app);
    const auto icon = app->icon();
    ASSERT_TRUE(icon);
    EXPECT_LE(icon->width(), 256);
    EXPECT_TRUE(showsSomething(*icon));
}

// The windows of one process are one application, whatever the windows say of their process.
TEST_F(X11ApplicationsTest, WindowsOfOneProcessAreOneApplication) {
    const TestClient& two = client({TestWindow{.pid = 424203, .wmClass = std::string("two\0Two\0", 8)},
                                    TestWindow{.pid = 424213, .wmClass = std::string("two\0Two\0", 8)}});
    const xcb_window_t first = two.windows.at(0), second = two.windows.at(1);
    ASSERT_TRUE(activate(second));
    ASSERT_TRUE(activate(first));
    EXPECT_EQ(apps().windowsOf(two.pid), (std::vector<xcb_window_t>{first, second}));
    const auto app = apps().application(two.pid);
    ASSERT_TRUE(app);
    EXPECT_EQ(app, appOf(second));
    EXPECT_FALSE(apps().application(424203));
    EXPECT_EQ(listedOwner(first), two.pid);
    EXPECT_EQ(listedOwner(second), two.pid);
}

// Sandboxed programs state the pid of their own namespace (often the same small number):
// each is still an application of its own, and a click acts on its windows only.
TEST_F(X11ApplicationsTest, ClientsStatingOneProcessIdAreTwoApplications) {
    const auto [redPid, red] = xterm("RedTerm", "Red");
    const auto [bluePid, blue] = xterm("BlueTerm", "Blue");
    ASSERT_TRUE(setCardinal(red, "_NET_WM_PID", 2));
    ASSERT_TRUE(setCardinal(blue, "_NET_WM_PID", 2));
    ASSERT_EQ(session().cardinals(red, "_NET_WM_PID"), std::vector<std::uint32_t>{2});
    const auto redApp = apps().application(redPid);
    const auto blueApp = apps().application(bluePid);
    ASSERT_TRUE(redApp && blueApp);
    EXPECT_NE(redApp, blueApp);
    EXPECT_FALSE(apps().application(2));
    EXPECT_EQ(apps().windowsOf(redPid), std::vector<xcb_window_t>{red});
    EXPECT_EQ(apps().windowsOf(bluePid), std::vector<xcb_window_t>{blue});
    EXPECT_EQ(listedOwner(red), redPid);
    EXPECT_EQ(listedOwner(blue), bluePid);
    ASSERT_TRUE(activate(red));
    ASSERT_TRUE(blueApp->activate(platform::ActivateAllWindows));
    EXPECT_TRUE(isActive(blue));
}

// A client that states no process (xcalc) is an application with its window: the front one
// when its window is active, listed as its owner, activated by it.
TEST_F(X11ApplicationsTest, AClientWithoutAProcessIdIsAnApplication) {
    const auto [calcPid, calc] = xcalc();
    ASSERT_NE(calc, XCB_WINDOW_NONE);
    ASSERT_FALSE(session().hasProperty(calc, "_NET_WM_PID"));
    const auto [redPid, red] = xterm("RedTerm", "Red");
    ASSERT_TRUE(activate(calc));
    ASSERT_TRUE(X11Session::waitFor([&] { return front() && front()->processIdentifier() == calcPid; }));
    EXPECT_EQ(front()->localizedName(), "XCalc");
    EXPECT_EQ(apps().windowsOf(calcPid), std::vector<xcb_window_t>{calc});
    EXPECT_EQ(listedOwner(calc), calcPid);
    ASSERT_TRUE(activate(red));
    ASSERT_TRUE(apps().application(calcPid)->activate(platform::ActivateAllWindows));
    EXPECT_TRUE(isActive(calc));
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
    const TestClient& act = client({TestWindow{.pid = 424204, .wmClass = std::string("act\0Act\0", 8)},
                                    TestWindow{.pid = 424204, .wmClass = std::string("act\0Act\0", 8)}});
    const xcb_window_t older = act.windows.at(0), newer = act.windows.at(1);
    const auto [redPid, red] = xterm("RedTerm", "Red");
    ASSERT_TRUE(activate(older));
    ASSERT_TRUE(activate(newer));
    ASSERT_TRUE(activate(red));
    const auto app = apps().application(act.pid);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->activate(platform::ActivateAllWindows));
    EXPECT_TRUE(isActive(newer));
    EXPECT_TRUE(X11Session::waitFor([&] { return front() && front()->processIdentifier() == act.pid; }));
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

// Without the server's word, a stated process id counts only from a client of this host;
// every other client is an application by its leader, else its class, under an identifier
// that no process has, not even the program's.
TEST_F(X11ApplicationsWithoutResourcesTest, OnlyProcessIdsOfThisHostAreTaken) {
    const auto self = static_cast<std::uint32_t>(::getpid());
    const TestClient& remote = client(
        {TestWindow{.pid = self, .wmClass = std::string("far\0Far\0", 8), .machine = "elsewhere.example"}});
    const TestClient& local = client(
        {TestWindow{.pid = 424221, .wmClass = std::string("near\0Near\0", 10), .machine = hostName()}});
    const TestClient& unsure =
        client({TestWindow{.pid = 424222, .wmClass = std::string("some\0Some\0", 10)}});
    const xcb_window_t far = remote.windows.at(0), near = local.windows.at(0), some = unsure.windows.at(0);

    const auto farApp = appOf(far);
    ASSERT_TRUE(farApp);
    EXPECT_NE(farApp, services->workspace().currentApplication());
    EXPECT_EQ(farApp->localizedName(), "Far");
    const std::int32_t farId = farApp->processIdentifier();
    EXPECT_NE(farId, ::getpid());
    EXPECT_GE(farId, X11Applications::kFirstStandIn);
    EXPECT_TRUE(noProcessHas(farId));
    EXPECT_EQ(apps().windowsOf(farId), std::vector<xcb_window_t>{far});
    EXPECT_EQ(listedOwner(far), farId);
    EXPECT_EQ(apps().windowsOf(::getpid()), std::vector<xcb_window_t>{});

    EXPECT_EQ(appOf(near)->processIdentifier(), 424221);
    const auto someId = appOf(some)->processIdentifier();
    EXPECT_GE(someId, X11Applications::kFirstStandIn);
    EXPECT_NE(someId, farId);

    // Activation and the end act on exactly that client's window.
    ASSERT_TRUE(activate(near));
    ASSERT_TRUE(farApp->activate(platform::ActivateAllWindows));
    EXPECT_TRUE(isActive(far));
    clients.front()->end();
    EXPECT_TRUE(X11Session::waitFor([&] {
        connection->dispatchPending();
        return farApp->isTerminated();
    }));
    EXPECT_FALSE(appOf(near)->isTerminated());
}

// Clients that state no process: one application per client leader (two xcalcs are two),
// else per class (two leaderless windows of one class are one).
TEST_F(X11ApplicationsWithoutResourcesTest, ClientsWithoutAProcessIdGoByLeaderElseClass) {
    const auto [firstPid, first] = xcalc();
    const auto [secondPid, second] = xcalc();
    ASSERT_NE(first, XCB_WINDOW_NONE);
    ASSERT_NE(second, XCB_WINDOW_NONE);
    const TestClient& one = client({TestWindow{.wmClass = std::string("kin\0Kin\0", 8)}});
    const TestClient& other = client({TestWindow{.wmClass = std::string("kin\0Kin\0", 8)}});

    ASSERT_TRUE(activate(first));
    ASSERT_TRUE(X11Session::waitFor([&] { return front() && front()->localizedName() == "XCalc"; }));
    const auto firstApp = front();
    const auto secondApp = appOf(second);
    EXPECT_NE(firstApp, secondApp);
    EXPECT_GE(firstApp->processIdentifier(), X11Applications::kFirstStandIn);
    EXPECT_EQ(apps().windowsOf(firstApp->processIdentifier()), std::vector<xcb_window_t>{first});
    EXPECT_EQ(listedOwner(first), firstApp->processIdentifier());

    const auto kin = appOf(one.windows.at(0));
    EXPECT_EQ(kin, appOf(other.windows.at(0)));
    EXPECT_EQ(apps().windowsOf(kin->processIdentifier()).size(), 2u);

    ASSERT_TRUE(secondApp->activate(platform::ActivateAllWindows));
    EXPECT_TRUE(isActive(second));
    session().end(firstPid);
    EXPECT_TRUE(X11Session::waitFor([&] {
        connection->dispatchPending();
        return firstApp->isTerminated();
    }));
    EXPECT_FALSE(secondApp->isTerminated());
}

// Who an application is, by what a window and the server say.
TEST(X11ApplicationsKeyTest, WhatAWindowIsGroupedBy) {
    using Kind = ApplicationKey::Kind;
    const ProgramIdentity program{.pid = 500, .serverPid = 9500, .host = "here"};
    const ProgramIdentity unseen{.pid = 500, .serverPid = std::nullopt, .host = "here"};
    const struct {
        const char* what;
        ClientInfo client;
        ProgramIdentity program;
        ApplicationKey key;
    } cases[] = {
        {"the server's word first",
         {.window = 7, .pid = 2, .connectionPid = 4100, .machine = "here"},
         program,
         {Kind::Process, 4100}},
        {"the program's connection",
         {.window = 7, .pid = 3, .connectionPid = 9500},
         program,
         {Kind::Program}},
        {"a stated pid that is the program's number, from the program's own namespace",
         {.window = 7, .pid = 500, .connectionPid = 4100},
         program,
         {Kind::Process, 4100}},
        {"a stated pid of this host",
         {.window = 7, .pid = 4200, .machine = "HERE"},
         unseen,
         {Kind::Process, 4200}},
        {"the program by its stated pid",
         {.window = 7, .pid = 500, .machine = "here"},
         unseen,
         {Kind::Program}},
        {"another host's pid",
         {.window = 7, .pid = 500, .machine = "there", .leader = 40},
         unseen,
         {Kind::Leader, 40}},
        {"a pid with no host", {.window = 7, .pid = 4200, .leader = 40}, unseen, {Kind::Leader, 40}},
        {"the class on its machine",
         {.window = 7, .machine = "there", .wmInstance = "calc", .wmClass = "Calc"},
         unseen,
         {Kind::Class, 0, "there\ncalc\nCalc"}},
        {"nothing at all", {.window = 7}, unseen, {Kind::Window, 7}},
    };
    for (const auto& c : cases) {
        const ApplicationKey key = platform::x11::applicationKeyOf(c.client, c.program);
        EXPECT_TRUE(key == c.key) << c.what;
    }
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
