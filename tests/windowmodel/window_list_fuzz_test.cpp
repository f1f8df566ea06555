// Random and malformed window lists through whole window checks on two displays, with
// windows opening, moving (also from one screen to the other) and closing, applications
// coming to the front and quitting, the pointer moving between the screens, and Space
// changes: nothing may crash, and after every check the records must hang together.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>

#include "tests/windowmodel/window_model_fixture.h"

namespace vantorel::testing_windowmodel {
namespace {

using platform::Dictionary;
using platform::List;
using platform::Rect;
using platform::Value;

class WindowListFuzzTest : public WindowModelFixture {
protected:
    void SetUp() override {
        desktop.setSpaces(3, 1);
        screen(1, Rect{0, 0, 800, 500}, 1);
        screen(2, Rect{800, 0, 800, 500}, 1);
        for (std::int32_t pid = 501; pid <= 504; ++pid) launch(pid, "App " + std::to_string(pid));
        start();
        manager->updateMousePosition(platform::Point{400, 250});
        runFor(1.1);
        ASSERT_TRUE(recorder->lastFrame);
    }

    // A value of any kind, often one that a window server would never give.
    Value anyValue(int depth = 0) {
        switch (pick(depth > 1 ? 8 : 10)) {
            case 0:
                return Value(static_cast<std::int64_t>(rng_() >> 1) - (std::int64_t{1} << 62));
            case 1:
                return Value(std::numeric_limits<std::int64_t>::max());
            case 2:
                return Value(std::numeric_limits<std::int64_t>::min());
            case 3:
                return Value(std::uniform_real_distribution<double>(-1e4, 1e4)(rng_));
            case 4:
                return Value(pick(2) ? std::nan("") : std::numeric_limits<double>::infinity());
            case 5:
                return Value(pick(2) == 1);
            case 6:
                return Value(pick(2) ? "vantorel" : "App 501");
            case 7:
                return Value(1e300);
            case 8:
                return Value(Dictionary{{"X", anyValue(depth + 1)}, {"Height", anyValue(depth + 1)}});
            default:
                return Value(List{anyValue(depth + 1)});
        }
    }
    // A mostly plausible number for a key, sometimes anything.
    Value number(std::int64_t lo, std::int64_t hi) {
        if (pick(6) == 0) return anyValue();
        const auto n = std::uniform_int_distribution<std::int64_t>(lo, hi)(rng_);
        return pick(5) == 0 ? Value(static_cast<double>(n) + (pick(2) ? 0.0 : 0.5)) : Value(n);
    }
    Value randomEntry() {
        if (pick(15) == 0) return anyValue();
        Dictionary d;
        auto maybe = [&](const char* key, Value v) {
            if (pick(8) != 0) d[key] = std::move(v);
        };
        using namespace window_keys;
        maybe(kOwnerPID, number(500, 505));
        maybe(kOwnerName, pick(4) ? Value("App " + std::to_string(500 + pick(6))) : anyValue());
        maybe(kIsOnscreen, number(0, 1));
        maybe(kLayer, number(-1, 2));
        maybe(kName, pick(3) ? Value(pick(4) ? "vantorel" : "Doc") : anyValue());
        maybe(kNumber, number(1, 40));
        Dictionary b{{kX, number(-200, 1700)},
                     {kY, number(-200, 600)},
                     {kWidth, number(0, 1700)},
                     {kHeight, number(0, 700)}};
        if (pick(10) == 0) b.erase(b.begin());
        maybe(kBounds, pick(12) ? Value(b) : anyValue());
        return Value(std::move(d));
    }

    // A window that a display remembers is dragged onto the other screen, and the pointer
    // follows it there. False when no display remembers a window that is open.
    bool dragRememberedWindowAcross() {
        for (const auto& display : manager->displays)
            for (const auto& [pid, app] : display->apps)
                for (const auto& [number, window] : app->windows) {
                    const auto* open = desktop.window(static_cast<std::uint32_t>(number));
                    if (!open) continue;
                    const Rect b = open->bounds;
                    const double x = b.minX() < 800 ? b.minX() + 800 : b.minX() - 800;
                    desktop.setWindowBounds(open->id, Rect(x, b.minY(), b.width(), b.height()));
                    desktop.placePointer(platform::Point{x < 800 ? 400.0 : 1200.0, 250});
                    return true;
                }
        return false;
    }

    // One random change of the desktop.
    void changeDesktop() {
        switch (pick(11)) {
            case 0: {
                platform::sim::WindowSetup w;
                w.id = static_cast<std::uint32_t>(1 + pick(40));
                w.pid = 501 + pick(4);
                w.bounds = Rect(pick(1700) - 100.0, pick(600) - 100.0, pick(1000) + 0.0, pick(600) + 0.0);
                desktop.openWindow(w);  // refused when the id is open or the app is gone
                break;
            }
            case 1:
                desktop.closeWindow(static_cast<std::uint32_t>(1 + pick(40)));
                break;
            case 2:
                desktop.setWindowBounds(
                    static_cast<std::uint32_t>(1 + pick(40)),
                    Rect(pick(1700) - 100.0, pick(600) - 100.0, pick(1600) + 0.0, pick(700) + 0.0));
                break;
            case 3:
                desktop.activateApp(501 + pick(4));
                break;
            case 4:
                desktop.switchSpace(1 + pick(3));
                break;
            case 5:
                if (pick(4) == 0) {
                    const std::int32_t pid = 501 + pick(4);
                    if (desktop.terminateApp(pid)) launch(pid, "App " + std::to_string(pid));
                }
                break;
            case 6:
                // The pointer moves, often onto the other screen: the poll makes that display current.
                desktop.placePointer(platform::Point{pick(1600) + 0.0, pick(500) + 0.0});
                break;
            case 7:
                dragRememberedWindowAcross();
                break;
            default: {
                desktop.clearInjectedWindowListEntries();
                const int n = pick(12);
                for (int i = 0; i < n; ++i) desktop.injectWindowListEntry(randomEntry());
            }
        }
    }

    // The records of every display hang together, and no window is remembered by two
    // displays (two applications of one display may both hold a number: the window check
    // gives a number to whichever front application's entry carries it).
    void expectConsistent() {
        std::map<std::int64_t, const Display*> holder;
        for (const auto& display : manager->displays) {
            for (const auto& [pid, app] : display->apps) {
                ASSERT_TRUE(app);
                EXPECT_EQ(pid, app->id);
                EXPECT_EQ(app->display.lock(), display);
                for (const auto& [number, window] : app->windows) {
                    ASSERT_TRUE(window);
                    EXPECT_EQ(number, window->id);
                    EXPECT_EQ(window->app.lock(), app);
                    const auto [it, first] = holder.emplace(number, display.get());
                    EXPECT_TRUE(first || it->second == display.get())
                        << "window " << number << " held by two displays";
                    EXPECT_GE(window->missingFor, 0);
                    EXPECT_LT(window->missingFor, 6);
                }
            }
            if (display->lastAppWin) {
                EXPECT_TRUE(display->lastAppWin->winDict);  // chosen from an entry
            }
            EXPECT_TRUE(std::isfinite(display->winnerRect.width()));
        }
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    std::mt19937_64 rng_{20260101};
};

class WindowListFuzzSeedTest : public WindowListFuzzTest,
                               public ::testing::WithParamInterface<std::uint64_t> {};

TEST_P(WindowListFuzzSeedTest, RandomListsLeaveTheRecordsConsistent) {
    rng_.seed(GetParam());
    std::size_t chosen[2] = {0, 0};
    for (int round = 0; round < 100; ++round) {
        changeDesktop();
        // Mostly the display under the pointer, whose front application the check records.
        const auto display = pick(4) != 0 && manager->curDisplay
                                 ? manager->curDisplay
                                 : manager->displays[static_cast<std::size_t>(pick(2))];
        display->checkForScreenshot(pick(4) == 0);
        runFor(0.03);  // queued previews, frames and the displays' own checks
        expectConsistent();
        if (HasFailure()) FAIL() << "round " << round;
        for (std::size_t i = 0; i < manager->displays.size(); ++i)
            for (const auto& [pid, app] : manager->displays[i]->apps) chosen[i] += app->windows.size();
    }
    // The lists did lead to working windows, on both displays.
    EXPECT_GT(chosen[0], 0u);
    EXPECT_GT(chosen[1], 0u);
}

// Seeds under which windows are remembered on both displays; under 2 and 13 two
// applications of one display also come to hold one number, which is allowed.
INSTANTIATE_TEST_SUITE_P(Seeds, WindowListFuzzSeedTest, ::testing::Values(2u, 3u, 9u, 13u, 28u));

TEST_F(WindowListFuzzTest, MalformedEntriesAloneChangeNothingButTheSpace) {
    desktop.activateApp(501);
    for (int round = 0; round < 200; ++round) {
        desktop.clearInjectedWindowListEntries();
        desktop.injectWindowListEntry(anyValue());
        auto broken = entryDictionary({.number = round, .pid = 501, .owner = "App 501"});
        broken.erase(window_keys::kBounds);
        desktop.injectWindowListEntry(Value(broken));
        display(1)->checkForScreenshot(true);
        runFor(0.03);
        expectConsistent();
    }
    for (const auto& d : manager->displays)
        for (const auto& [pid, app] : d->apps) EXPECT_TRUE(app->windows.empty());
}

}  // namespace
}  // namespace vantorel::testing_windowmodel
