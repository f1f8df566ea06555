/*
 * Checks how the simulated desktop's Spaces reach workspace observers. A switch changes the
 * current Space at once, but observers are told only when the main loop next runs, once for each
 * switch and for each live observer token. A token that is dropped, or that belongs to a process
 * since restarted, gets no further calls. Each test starts with three Spaces and Space 1 current.
 */
#include <gtest/gtest.h>

#include "platform/desktop/workspace.h"
#include "platform/platform.h"
#include "tests/support/two_screen_desktop.h"

namespace vantorel::testing {
namespace {

class SpacesTest : public TwoScreenDesktop {
protected:
    // Three Spaces, with Space 1 current, as the refusal test below confirms.
    SpacesTest() { desktop.setSpaces(3, 1); }
    platform::Workspace& workspace() { return *platform::current().workspace; }
};

TEST_F(SpacesTest, TheChangeIsDeliveredOnTheLoopNotDuringTheSwitch) {
    int calls = 0;
    int spaceSeen = 0;
    // The callback runs only as long as the returned token is kept alive.
    auto token = workspace().observeActiveSpaceChange([&] {
        ++calls;
        spaceSeen = desktop.currentSpace();
    });
    ASSERT_TRUE(desktop.switchSpace(2));
    EXPECT_EQ(desktop.currentSpace(), 2);
    // The callback has not run yet; the switch only queues a notification.
    EXPECT_EQ(calls, 0);
    loop().runUntilIdle();
    EXPECT_EQ(calls, 1);
    // The observer runs after the switch is complete, so it reads the new Space.
    EXPECT_EQ(spaceSeen, 2);
}

TEST_F(SpacesTest, EveryObserverHearsEverySwitch) {
    int a = 0, b = 0;
    auto ta = workspace().observeActiveSpaceChange([&] { ++a; });
    auto tb = workspace().observeActiveSpaceChange([&] { ++b; });
    desktop.switchSpace(2);
    desktop.switchSpace(3);
    loop().runUntilIdle();
    // Two switches before the loop runs give each observer two calls; nothing is merged into one.
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 2);
}

TEST_F(SpacesTest, DroppingTheTokenStopsDeliveryEvenOfAQueuedNotification) {
    int calls = 0;
    auto token = workspace().observeActiveSpaceChange([&] { ++calls; });
    desktop.switchSpace(2);
    // The token is dropped after the notification is queued but before the loop delivers it, and
    // the queued call is still suppressed.
    token.reset();
    loop().runUntilIdle();
    desktop.switchSpace(3);
    loop().runUntilIdle();
    EXPECT_EQ(calls, 0);
}

TEST_F(SpacesTest, ASpaceThatDoesNotExistIsRefused) {
    int calls = 0;
    auto token = workspace().observeActiveSpaceChange([&] { ++calls; });
    // Spaces are numbered 1 to 3 here, so both 4 and 0 are refused and no notification is sent.
    EXPECT_FALSE(desktop.switchSpace(4));
    EXPECT_FALSE(desktop.switchSpace(0));
    loop().runUntilIdle();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(desktop.currentSpace(), 1);
    // Two Spaces would leave no Space 3, so this is refused and the count stays at 3.
    EXPECT_FALSE(desktop.setSpaces(2, 3));
    EXPECT_EQ(desktop.spaceCount(), 3);
}

TEST_F(SpacesTest, ARestartedProgramNoLongerHearsTheOldObservers) {
    int calls = 0;
    auto token = workspace().observeActiveSpaceChange([&] { ++calls; });
    // The token outlives the restart, but its observer belongs to the old process and is no longer
    // called.
    sim.restartProcess();
    desktop.switchSpace(2);
    loop().runUntilIdle();
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace vantorel::testing
