/*
 * Tests ProcessLauncher::run and start on real programs. Words reach a program unsplit with no
 * shell between, and exit statuses, signals, start failures and bad argument lists come back as
 * text. Programs that overrun their time limit are killed, and children start with default signals
 * and none blocked. A started program runs in a session of its own and is reaped. Two /proc
 * scanners let tests check that no child is left unreaped or still running.
 */
#include "platform/xdg/process_launcher.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "tests/platform/xdg/xdg_test_support.h"

namespace platform::xdg {
namespace {

using namespace testing_support;
using std::chrono::milliseconds;
using std::chrono::seconds;

// This process's children that have ended but were not reaped.
int zombieChildren() {
    int zombies = 0;
    DIR* proc = ::opendir("/proc");
    // -1 when /proc cannot be read, which makes the tests' EXPECT_EQ against 0 fail.
    if (!proc) return -1;
    while (const dirent* e = ::readdir(proc)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        const std::string stat = readFile(std::string("/proc/") + e->d_name + "/stat");
        // The command name in stat is in parentheses and may hold spaces or ')', so the state and
        // parent pid are read after the last ')'.
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == ::getpid() &&
            state == 'Z')
            ++zombies;
    }
    ::closedir(proc);
    return zombies;
}

// The processes still running whose arguments include this one.
int livingProcessesWith(const std::string& argument) {
    int found = 0;
    DIR* proc = ::opendir("/proc");
    if (!proc) return -1;
    while (const dirent* e = ::readdir(proc)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        const std::string dir = std::string("/proc/") + e->d_name;
        const std::string stat = readFile(dir + "/stat");
        const auto close = stat.rfind(')');
        // Zombies are skipped by their state field, since they no longer run.
        if (close == std::string::npos || stat.compare(close + 1, 3, " Z ") == 0) continue;
        const std::string cmdline = readFile(dir + "/cmdline");
        // cmdline separates arguments with NULs, so wrapping the argument in NULs matches only a
        // whole argument after the first one.
        if (cmdline.find(std::string(1, '\0') + argument + '\0') != std::string::npos) ++found;
    }
    ::closedir(proc);
    return found;
}

TEST(ProcessLauncher, EveryWordReachesTheProgramAsOneArgumentWithNoShellBetween) {
    TempFolder tmp;
    const std::vector<std::string> words = {
        "a b", "$(touch " + tmp / "pwned" + ")", "`id`", "; rm -rf x", "'quoted'", "\"", "*", "", "%f"};
    std::vector<std::string> argv = {"printf", "[%s]"};
    argv.insert(argv.end(), words.begin(), words.end());
    const auto run = ProcessLauncher::run(argv, seconds(10));
    ASSERT_TRUE(run.exit.succeeded) << run.exit.failure;
    std::string expected;
    for (const auto& w : words) expected += "[" + w + "]";
    EXPECT_EQ(run.output, expected);
    // The file's absence shows the command substitution never ran.
    EXPECT_FALSE(fs::exists(tmp / "pwned"));
}

TEST(ProcessLauncher, HowARunEndedIsReportedWithItsText) {
    struct Case {
        std::vector<std::string> argv;
        bool succeeded;
        std::string failure;  // a part of the text
        std::string errorOutput;
    };
    const Case cases[] = {
        {{"sh", "-c", "echo oops >&2; exit 3"}, false, "exited with status 3", "oops\n"},
        {{"sh", "-c", "kill -TERM $$"}, false, "was killed by signal 15", ""},
        {{"vantorel-no-such-program"}, false, "cannot start 'vantorel-no-such-program': No such file", ""},
        {{}, false, "no program", ""},
        {{"echo", std::string("cut\0short", 9)}, false, "a word holds a NUL byte", ""},
        {{"true"}, true, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argv.empty() ? "(nothing)" : c.argv.back());
        const auto run = ProcessLauncher::run(c.argv, seconds(10));
        EXPECT_EQ(run.exit.succeeded, c.succeeded);
        if (c.failure.empty())
            EXPECT_EQ(run.exit.failure, "");
        else
            EXPECT_NE(run.exit.failure.find(c.failure), std::string::npos) << run.exit.failure;
        EXPECT_EQ(run.errorOutput, c.errorOutput);
    }
    // Every case's child, including the killed one, must have been reaped.
    EXPECT_EQ(zombieChildren(), 0);
}

TEST(ProcessLauncher, AProgramThatOverrunsItsTimeLimitIsKilledAndReaped) {
    // One that keeps printing nothing, and one that closes its output and goes on running in
    // a process of its own (its odd duration tells it apart from every other process).
    for (const auto& argv : {std::vector<std::string>{"sleep", "60"},
                             std::vector<std::string>{"sh", "-c", "exec >&- 2>&-; sleep 60.0713; true"}}) {
        SCOPED_TRACE(argv.back());
        const auto run = ProcessLauncher::run(argv, milliseconds(100));
        EXPECT_FALSE(run.exit.succeeded);
        EXPECT_EQ(run.exit.failure, "did not finish within 100 ms");
    }
    EXPECT_EQ(zombieChildren(), 0);
    // A killed process may take a moment to disappear, so this polls.
    EXPECT_TRUE(waitUntil([] { return livingProcessesWith("60.0713") == 0; }));
}

TEST(ProcessLauncher, TheChildStartsWithDefaultSignalsAndNoneBlocked) {
    // Both would otherwise carry over: a terminal started with SIGPIPE ignored gives its
    // shells an ignored SIGPIPE.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old {};
    ::sigaction(SIGPIPE, &ignore, &old);
    sigset_t block, oldMask;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &block, &oldMask);
    // /proc/self here is grep, the child itself, and its status lists SigBlk before SigIgn.
    const auto run = ProcessLauncher::run({"grep", "-E", "^Sig(Ign|Blk)", "/proc/self/status"}, seconds(10));
    ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    ::sigaction(SIGPIPE, &old, nullptr);
    ASSERT_TRUE(run.exit.succeeded) << run.exit.failure;
    unsigned long long blocked = 0, ignored = 0;
    ASSERT_EQ(std::sscanf(run.output.c_str(), "SigBlk: %llx SigIgn: %llx", &blocked, &ignored), 2)
        << run.output;
    // The C library keeps two signals below the real-time ones for itself (32 and 33); every
    // signal a program may use starts in its default state.
    const unsigned long long libraryOwn = (1ull << 31) | (1ull << 32);
    // Bit n-1 of each mask stands for signal n, so an ignored SIGPIPE (13) would show as bit 12.
    EXPECT_EQ(blocked & ~libraryOwn, 0u) << run.output;
    EXPECT_EQ(ignored & ~libraryOwn, 0u) << run.output;
}

TEST(ProcessLauncher, AStartedProgramRunsOnItsOwnAndIsReapedWhenItEnds) {
    TempFolder tmp;
    std::mutex m;
    std::condition_variable cv;
    std::optional<ProcessLauncher::Exit> ended;
    // The marker receives the sixth field of the child shell's stat, its session id.
    const std::string marker = tmp / "sid";
    auto error =
        ProcessLauncher::start({"sh", "-c", "cut -d' ' -f6 /proc/self/stat > '" + marker + "'; exit 4"},
                               [&](const ProcessLauncher::Exit& exit) {
                                   std::lock_guard lock(m);
                                   ended = exit;
                                   cv.notify_all();
                               });
    // start returns an error text only when the start fails.
    ASSERT_FALSE(error) << *error;
    {
        std::unique_lock lock(m);
        // The exit callback runs on another thread, so the result is handed over under the mutex,
        // with a 10-second limit.
        ASSERT_TRUE(cv.wait_for(lock, seconds(10), [&] { return ended.has_value(); }));
    }
    EXPECT_FALSE(ended->succeeded);
    EXPECT_EQ(ended->failure, "exited with status 4");
    // In a session of its own (its session id is its own process id, not ours).
    EXPECT_NE(std::stol(readFile(marker)), static_cast<long>(::getsid(0)));
    EXPECT_EQ(zombieChildren(), 0);

    // A program that cannot be started is reported in the returned text. value_or("") makes a
    // successful start fail the find.
    EXPECT_NE(ProcessLauncher::start({"vantorel-no-such-program"}).value_or("").find("No such file"),
              std::string::npos);
}

}  // namespace
}  // namespace platform::xdg
