// The window list and an application's windows come in the order the server stacks them,
// whatever the window manager publishes of it: dwm keeps no _NET_CLIENT_LIST_STACKING, JWM
// keeps it top first. On a bare server the test plays the window manager itself (WM_STATE,
// a frame, the EWMH lists set by hand, wrong or left out).

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/x11/connection/x11_reply.h"
#include "platform/x11/desktop/x11_desktop_services.h"
#include "tests/platform/x11/x11_capture_fixture.h"
#include "tests/platform/x11/x11_desktop_suite.h"
#include "tests/platform/x11/x11_suite.h"
#include "tests/platform/x11/x11_test_client.h"
#include "tests/platform/x11/x11_test_window.h"

namespace {

using platform::List;
using platform::x11::X11Connection;
using platform::x11::X11DesktopServices;
using platform::x11::XcbPtr;
using vantorel::testing::Desktop;
using vantorel::testing::TestClient;
using vantorel::testing::TestWindow;
using vantorel::testing::X11Session;

using Windows = std::vector<xcb_window_t>;

// The child of the root that holds a window: the window itself or its frame.
xcb_window_t topLevelOf(X11Connection& c, xcb_window_t w) {
    for (;;) {
        XcbPtr<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c.xcb(), xcb_query_tree(c.xcb(), w), nullptr));
        if (!tree || tree->parent == c.root() || tree->parent == XCB_WINDOW_NONE) return w;
        w = tree->parent;
    }
}

// The windows front to back as the server stacks them: the root's children come bottom to top.
Windows serverOrder(X11Connection& c, const Windows& windows) {
    XcbPtr<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c.xcb(), xcb_query_tree(c.xcb(), c.root()), nullptr));
    if (!tree) return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const Windows stacked(children, children + xcb_query_tree_children_length(tree.get()));
    std::vector<std::pair<long, xcb_window_t>> placed;
    for (const xcb_window_t w : windows)
        placed.emplace_back(std::find(stacked.begin(), stacked.end(), topLevelOf(c, w)) - stacked.begin(), w);
    std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    Windows out;
    for (const auto& [at, w] : placed) out.push_back(w);
    return out;
}

// The entries of a window list that are among `of`, in the list's order.
Windows numbersAmong(const List& list, const Windows& of) {
    Windows out;
    for (const auto& v : list) {
        const auto it = v.dictionary()->find("kCGWindowNumber");
        if (it == v.dictionary()->end()) continue;
        const auto w = static_cast<xcb_window_t>(it->second.toInteger().value_or(0));
        if (std::find(of.begin(), of.end(), w) != of.end()) out.push_back(w);
    }
    return out;
}

// The desktop's services over a connection of their own, as the program has them.
struct Services {
    explicit Services(const X11Session& session)
        : connection(session.display().c_str()), services(connection) {}
    // The window list, those of `of` in it; empty when there is none.
    Windows windowList(const Windows& of) {
        connection.dispatchPending();
        const auto list = services.windowServer().onScreenWindowList();
        EXPECT_TRUE(list) << "no window list";
        return numbersAmong(list.value_or(List{}), of);
    }
    Windows windowsOf(pid_t pid) {
        connection.dispatchPending();
        return services.applications().windowsOf(pid);
    }
    X11Connection connection;
    X11DesktopServices services;
};

// Orders in which a test uses its three clients (indices into them).
const std::vector<std::vector<int>> kUses{{0, 1, 2}, {2, 0, 1}, {1, 2, 0}};

class X11ServerStackingTest : public vantorel::testing::DesktopSuite<X11ServerStackingTest> {
protected:
    void SetUp() override {
        DesktopSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        services = std::make_unique<Services>(session());
    }
    void TearDown() override {
        services.reset();
        if (!hasSession()) return;
        for (const pid_t pid : pids) session().end(pid);
        for (auto& client : clients) {
            const Windows windows = client->windows;
            client->end();
            for (const xcb_window_t w : windows) session().waitForListed(w, false);
        }
    }

    // Brings a client to the front as its user does, and waits until the server stacks it
    // there. On dwm with its keys (Alt+j focuses and raises the next client): dwm raises a
    // client on a click only while it has not yet seen the pointer come in, as it gives the
    // focus to the client under the pointer without raising it. On JWM as a pager asks.
    bool use(xcb_window_t w, const Windows& all) {
        if (desktop() == Desktop::Dwm) {
            // On dwm's bar, over no client.
            if (!session().run({"xdotool", "mousemove", "960", "2"})) return false;
            for (std::size_t step = 0; step <= all.size() && session().activeWindow() != w; ++step) {
                const xcb_window_t before = session().activeWindow();
                if (!session().run({"xdotool", "key", "alt+j"})) return false;
                X11Session::waitFor([&] { return session().activeWindow() != before; });
            }
        } else if (!session().run({"xdotool", "windowactivate", "--sync", std::to_string(w)})) {
            return false;
        }
        return X11Session::waitFor([&] {
            const Windows order = serverOrder(session().probe(), all);
            return !order.empty() && order.front() == w;
        });
    }
    Windows solidXterms() {
        Windows out;
        const char* colours[] = {"red", "green", "blue"};
        for (int i = 0; i < 3; ++i) {
            const std::string colour = colours[i];
            pids.push_back(vantorel::testing::solidXterm(session(), "Stack" + colour, colour,
                                                         "30x8+" + std::to_string(100 + 150 * i) + "+100"));
            out.push_back(session().waitForWindow(pids.back()));
        }
        return out;
    }

    std::unique_ptr<Services> services;
    std::vector<pid_t> pids;
    std::vector<std::unique_ptr<TestClient>> clients;
};

TEST_P(X11ServerStackingTest, TheWindowListFollowsTheServersStacking) {
    const Windows terms = solidXterms();
    ASSERT_EQ(std::count(terms.begin(), terms.end(), xcb_window_t{XCB_WINDOW_NONE}), 0);
    for (const auto& uses : kUses) {
        SCOPED_TRACE(::testing::PrintToString(uses));
        for (const int i : uses)
            ASSERT_TRUE(use(terms[i], terms)) << "client " << i << " did not come forward";
        const Windows truth = serverOrder(session().probe(), terms);
        EXPECT_EQ(services->windowList(terms), truth);
    }
}

TEST_P(X11ServerStackingTest, AnApplicationsWindowsComeAsTheServerStacksThem) {
    std::vector<TestWindow> specs;
    for (int i = 0; i < 3; ++i)
        specs.push_back(
            TestWindow{.x = 100 + 150 * i, .y = 100, .wmClass = std::string("stack\0Stack\0", 12)});
    clients.push_back(std::make_unique<TestClient>(session(), specs));
    const Windows windows = clients.back()->windows;
    ASSERT_EQ(windows.size(), 3u);
    for (const xcb_window_t w : windows) ASSERT_TRUE(session().waitForListed(w));
    for (const auto& uses : kUses) {
        SCOPED_TRACE(::testing::PrintToString(uses));
        for (const int i : uses)
            ASSERT_TRUE(use(windows[i], windows)) << "window " << i << " did not come forward";
        EXPECT_EQ(services->windowsOf(clients.back()->pid), serverOrder(session().probe(), windows));
    }
}

INSTANTIATE_TEST_SUITE_P(, X11ServerStackingTest, ::testing::Values(Desktop::Dwm, Desktop::Jwm),
                         vantorel::testing::desktopTestName);

// A bare server, where the test does what a window manager does: it marks clients with
// WM_STATE, frames one, stacks them and publishes (or not) the EWMH lists.
class X11ServerStackingBareTest : public vantorel::testing::X11Suite<X11ServerStackingBareTest> {
public:
    static X11Session::Options options() {
        return X11Session::Options{.width = 800, .height = 600, .windowManager = false};
    }

protected:
    void TearDown() override { cleanUp(); }

    // Ends the client and takes back what the test did as the window manager.
    void cleanUp() {
        if (!hasSession()) return;
        X11Connection& probe = session().probe();
        for (const char* list : {"_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING"})
            vantorel::testing::setProperty(probe, probe.root(), list, XCB_ATOM_WINDOW, 32, nullptr, 0);
        for (const xcb_window_t w : frames) xcb_destroy_window(probe.xcb(), w);
        vantorel::testing::sync(probe);
        frames.clear();
        client.reset();
    }

    // Three windows of one process, overlapping.
    Windows makeClient() {
        std::vector<TestWindow> specs;
        for (int i = 0; i < 3; ++i) specs.push_back(TestWindow{.x = 50 + 40 * i, .y = 50 + 40 * i});
        client = std::make_unique<TestClient>(session(), specs);
        return client->windows;
    }
    void markManaged(xcb_window_t w) {
        const std::uint32_t normal[] = {1, XCB_WINDOW_NONE};  // NormalState, no icon window
        X11Connection& probe = session().probe();
        vantorel::testing::setProperty(probe, w, "WM_STATE", probe.atom("WM_STATE"), 32, normal, 2);
    }
    void publish(const char* list, const Windows& windows) {
        vantorel::testing::setProperty(session().probe(), session().probe().root(), list, XCB_ATOM_WINDOW, 32,
                                       windows.data(), static_cast<std::uint32_t>(windows.size()));
    }
    // Puts a window into a frame of its own at the root, as a reparenting window manager does.
    xcb_window_t frame(xcb_window_t w) {
        X11Connection& probe = session().probe();
        xcb_connection_t* c = probe.xcb();
        const auto at = vantorel::testing::rootRect(probe, w);
        const xcb_window_t f = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, f, probe.root(), static_cast<std::int16_t>(at.x),
                          static_cast<std::int16_t>(at.y), static_cast<std::uint16_t>(at.width),
                          static_cast<std::uint16_t>(at.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          probe.screen().root_visual, 0, nullptr);
        xcb_reparent_window(c, w, f, 0, 0);
        xcb_map_window(c, f);
        vantorel::testing::sync(probe);
        frames.push_back(f);
        return f;
    }
    // Raises the windows (their frames) one after another: the last ends up on top.
    void raise(const Windows& bottomToTop) {
        X11Connection& probe = session().probe();
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        for (const xcb_window_t w : bottomToTop)
            xcb_configure_window(probe.xcb(), topLevelOf(probe, w), XCB_CONFIG_WINDOW_STACK_MODE, &above);
        vantorel::testing::sync(probe);
    }

    std::unique_ptr<TestClient> client;
    Windows frames;
};

// What the window manager publishes besides the clients' WM_STATE.
enum class Lists { None, ClientListOnly, StackingTopFirst, StaleStackingAndClientList };

TEST_F(X11ServerStackingBareTest, TheServersTreeGivesTheOrderWhateverTheListsSay) {
    const struct {
        const char* what;
        Lists lists;
    } cases[] = {
        {"no list at all", Lists::None},
        {"a client list and no stacking list", Lists::ClientListOnly},
        {"a stacking list top first", Lists::StackingTopFirst},
        {"a stacking list out of date", Lists::StaleStackingAndClientList},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Windows made = makeClient();
        ASSERT_EQ(made.size(), 3u);
        const xcb_window_t first = made[0], second = made[1], third = made[2];
        for (const xcb_window_t w : made) markManaged(w);
        frame(second);
        // Made first to third (the third on top); now the framed second on top, the third at
        // the bottom.
        raise({third, first, second});
        const Windows frontToBack{second, first, third};
        ASSERT_EQ(serverOrder(session().probe(), made), frontToBack);
        switch (c.lists) {
            case Lists::None:
                break;
            case Lists::ClientListOnly:
                publish("_NET_CLIENT_LIST", made);
                break;
            case Lists::StackingTopFirst:
                publish("_NET_CLIENT_LIST_STACKING", frontToBack);
                break;
            case Lists::StaleStackingAndClientList:
                publish("_NET_CLIENT_LIST", made);
                publish("_NET_CLIENT_LIST_STACKING", {second, third, first});
                break;
        }
        Services services(session());
        EXPECT_EQ(services.windowList(made), frontToBack);
        EXPECT_EQ(services.windowsOf(client->pid), frontToBack);
        cleanUp();
    }
}

// A list says which windows are clients: a window with WM_STATE that it leaves out is none,
// one it names without WM_STATE is one. Without a list, the windows with WM_STATE are.
TEST_F(X11ServerStackingBareTest, TheListsSayWhichWindowsAreClients) {
    const Windows made = makeClient();
    ASSERT_EQ(made.size(), 3u);
    const xcb_window_t listedAndMarked = made[0], onlyMarked = made[1], onlyListed = made[2];
    markManaged(listedAndMarked);
    markManaged(onlyMarked);
    publish("_NET_CLIENT_LIST", {listedAndMarked, onlyListed});
    {
        Services services(session());
        EXPECT_EQ(services.windowList(made), serverOrder(session().probe(), {listedAndMarked, onlyListed}));
    }
    publish("_NET_CLIENT_LIST", {});
    Services services(session());
    EXPECT_EQ(services.windowList(made), serverOrder(session().probe(), {listedAndMarked, onlyMarked}));
}

}  // namespace
