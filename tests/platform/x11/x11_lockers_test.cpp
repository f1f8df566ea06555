// The real program beside the screen lockers users run: a panel that comes due while the screen
// is locked waits until the lock ends, and an open popup never keeps a locker from locking.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/platform/x11/program_test.h"
#include "tests/platform/x11/x11_test_window.h"

namespace {

using vantorel::testing::X11Session;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// The user xscreensaver runs as when the tests run as root (it refuses root).
constexpr uid_t kUnprivileged = 65534;

struct LockerDesktop {
    static X11Session::Options options() {
        return X11Session::Options{
            .width = kWidth, .height = kHeight, .desktop = vantorel::testing::Desktop::OpenboxTrayer};
    }
};

enum class Locker { I3lock, XsecurelockPlain, XsecurelockComposite, Xscreensaver };

struct LockerCase {
    const char* name;
    Locker locker;
    const char* program;  // what must be installed
};

const std::vector<LockerCase>& lockers() {
    static const std::vector<LockerCase> all{
        {"i3lock", Locker::I3lock, "i3lock"},
        {"xsecurelock without a compositor", Locker::XsecurelockPlain, "xsecurelock"},
        {"xsecurelock", Locker::XsecurelockComposite, "xsecurelock"},
        {"xscreensaver", Locker::Xscreensaver, "xscreensaver"},
    };
    return all;
}

class X11LockersTest : public vantorel::testing::X11ProgramTest<LockerDesktop> {
protected:
    void TearDown() override {
        for (const pid_t pid : lockerProcesses_) session().end(pid);
        lockerProcesses_.clear();
        X11ProgramTest::TearDown();
    }

    // Runs a command as the user xscreensaver accepts, with a home of its own.
    std::vector<std::string> asUnprivileged(std::vector<std::string> argv) {
        if (::getuid() != 0) return argv;
        const std::filesystem::path home = folder() / "locker-home";
        std::filesystem::create_directories(home);
        if (::chown(home.c_str(), kUnprivileged, kUnprivileged) != 0) return {};
        std::vector<std::string> out{"setpriv",
                                     "--reuid=" + std::to_string(kUnprivileged),
                                     "--regid=" + std::to_string(kUnprivileged),
                                     "--clear-groups",
                                     "env",
                                     "HOME=" + home.string()};
        out.insert(out.end(), argv.begin(), argv.end());
        return out;
    }

    // Starts the locker; true once it holds the screen.
    bool lock(Locker locker) {
        switch (locker) {
            case Locker::I3lock:
                lockerProcesses_.push_back(session().spawn({"i3lock", "-n", "-c", "ffffff"}));
                break;
            case Locker::XsecurelockPlain:
                lockerProcesses_.push_back(
                    session().spawn({"env", "XSECURELOCK_NO_COMPOSITE=1", "xsecurelock"}));
                break;
            case Locker::XsecurelockComposite:
                lockerProcesses_.push_back(session().spawn({"xsecurelock"}));
                break;
            case Locker::Xscreensaver: {
                const auto daemon = asUnprivileged({"xscreensaver", "-no-splash"});
                if (daemon.empty()) return false;
                lockerProcesses_.push_back(session().spawn(daemon));
                // The daemon answers once it is ready.
                const auto command = asUnprivileged({"xscreensaver-command", "-lock"});
                if (!X11Session::waitFor([&] { return session().run(command).has_value(); })) return false;
                break;
            }
        }
        return X11Session::waitFor([&] { return inputHeldElsewhere(); }, kProgramLimit);
    }
    // Starts the program afresh: what an earlier round of the test printed goes first.
    void startAgain() {
        std::filesystem::remove(outputPath());
        ASSERT_NO_FATAL_FAILURE(startRecordingProgram());
    }
    void unlock() {
        for (const pid_t pid : lockerProcesses_) session().end(pid);
        lockerProcesses_.clear();
        ASSERT_TRUE(X11Session::waitFor([&] { return !inputHeldElsewhere(); }));
    }

    // The program's windows mapped since the last call, as the server told the test.
    std::vector<xcb_window_t> mappedSince() {
        vantorel::testing::sync(session().probe());
        session().probe().dispatchPending();
        return std::exchange(mapped_, {});
    }
    void watchMaps() {
        session().probe().selectRootEvents(XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
        handler_ = session().probe().addEventHandler([this](const xcb_generic_event_t& e) {
            if ((e.response_type & 0x7f) != XCB_MAP_NOTIFY) return;
            const xcb_window_t w = reinterpret_cast<const xcb_map_notify_event_t&>(e).window;
            if (isProgramWindow(w)) mapped_.push_back(w);
        });
        mappedSince();
    }
    void stopWatchingMaps() { session().probe().removeEventHandler(handler_); }

    bool skipUnless(const LockerCase& c) {
        if (X11Session::installed(c.program)) return false;
        skipped_ += std::string(skipped_.empty() ? "" : ", ") + c.name;
        return true;
    }
    void reportSkipped() {
        if (!skipped_.empty()) GTEST_SKIP() << "not installed (scripts/deps.sh installs them): " << skipped_;
    }

private:
    std::vector<pid_t> lockerProcesses_;
    std::vector<xcb_window_t> mapped_;
    std::uint64_t handler_ = 0;
    std::string skipped_;
};

// A first start whose welcome panel comes due while a locker holds the screen: nothing of the
// program is mapped until the lock ends (the panel would hide the locker's password prompt),
// and the panel shows then.
TEST_F(X11LockersTest, AWelcomePanelDueDuringALockWaitsUntilItEnds) {
    for (const LockerCase& c : lockers()) {
        if (skipUnless(c)) continue;
        // A user who was never welcomed.
        std::ofstream(folder() / "config" / "vantorel" / "defaults") << "vantorel-defaults 1\n";
        ASSERT_NO_FATAL_FAILURE(startAgain()) << c.name;
        ASSERT_TRUE(lock(c.locker)) << c.name << ": the locker did not lock";
        watchMaps();
        // The panel is due once the program notes that the user was welcomed.
        ASSERT_TRUE(X11Session::waitFor(
            [&] {
                return vantorel::testing::readFile(folder() / "config" / "vantorel" / "defaults")
                           .find("ThankYouBanner") != std::string::npos;
            },
            kProgramLimit))
            << c.name << ": the welcome panel never came due; the program said: " << errors();
        // A push meanwhile shows nothing either, and gives the program time to act.
        pushLeft();
        EXPECT_TRUE(mappedSince().empty()) << c.name << ": the program mapped a window over the locker";
        stopWatchingMaps();
        ASSERT_NO_FATAL_FAILURE(unlock()) << c.name;
        EXPECT_TRUE(
            X11Session::waitFor([&] { return shownPanel(600, 300) != XCB_WINDOW_NONE; }, kProgramLimit))
            << c.name << ": the welcome panel did not show after the lock";
        ASSERT_NO_FATAL_FAILURE(TearDown());
    }
    reportSkipped();
}

// The settings popup open when a locker starts (an idle lock while the user is away): the
// locker locks, and the popup stays under it.
TEST_F(X11LockersTest, AnOpenPopupNeverKeepsALockerFromLocking) {
    for (const LockerCase& c : lockers()) {
        if (skipUnless(c)) continue;
        ASSERT_NO_FATAL_FAILURE(startAgain()) << c.name;
        ASSERT_NE(openPopup(), XCB_WINDOW_NONE) << c.name << ": no popup; the program said: " << errors();
        EXPECT_TRUE(lock(c.locker)) << c.name << ": the locker could not lock with the popup open";
        ASSERT_NO_FATAL_FAILURE(unlock()) << c.name;
        ASSERT_NO_FATAL_FAILURE(TearDown());
    }
    reportSkipped();
}

}  // namespace
