#include "platform/xdg/xdg_opening.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "platform/base/output.h"
#include "tests/platform/xdg/xdg_test_support.h"

namespace platform::xdg {
namespace {

using namespace testing_support;

// Stand-in programs in a folder of their own, which is all of PATH; every error line of
// the log is kept.
class XdgOpeningTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so tmp_ exists before path_ uses it. PATH then names
    // only tmp_/bin, so no system program with the same name can be found. That folder does not
    // exist yet at this point and is created in the body.
    XdgOpeningTest() : path_("PATH", tmp_ / "bin"), terminal_("TERMINAL", std::nullopt) {
        fs::create_directories(tmp_ / "bin");
        // The sink that was set before is kept, and the destructor puts it back, so log capture
        // lasts exactly as long as the fixture.
        previousSink_ = setLineSink([this](std::string_view line) {
            std::lock_guard lock(m_);
            lines_.emplace_back(line);
        });
    }
    ~XdgOpeningTest() override { setLineSink(std::move(previousSink_)); }

    // A program that writes each argument it got, one per line, into a file named after it.
    void recordingProgram(const std::string& name, const std::string& extra = "") {
        // Writing to NAME.args.part and then moving it to NAME.args makes the final file appear
        // complete in one step. extra runs after the move, so an exit status set there comes only
        // after the arguments are recorded. Called with no arguments, the loop prints nothing and
        // the file is empty.
        writeProgram(tmp_ / ("bin/" + name), "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                                 tmp_ / (name + ".args") + ".part'\n/bin/mv '" +
                                                 tmp_ / (name + ".args") + ".part' '" +
                                                 tmp_ / (name + ".args") + "'\n" + extra);
    }
    std::optional<std::string> argumentsOf(const std::string& name) {
        const std::string file = tmp_ / (name + ".args");
        if (!waitUntil([&] { return fs::exists(file); })) return std::nullopt;
        return readFile(file);
    }
    // Polls until some collected line contains part as a substring. The lock is taken on every
    // poll, since the sink may append at the same time.
    bool loggedLineWith(const std::string& part) {
        return waitUntil([&] {
            std::lock_guard lock(m_);
            for (const auto& l : lines_)
                if (l.find(part) != std::string::npos) return true;
            return false;
        });
    }

    TempFolder tmp_;
    ScopedEnv path_;
    ScopedEnv terminal_;
    XdgOpening opening_;
    LineSink previousSink_;
    std::mutex m_;
    std::vector<std::string> lines_;
};

// The address contains a space, both kinds of quote, a backtick command, a $(...) command and a
// semicolon. It must reach xdg-open as a single argument, byte for byte, so the recorded file is
// exactly url plus the newline that printf adds.
TEST_F(XdgOpeningTest, AnAddressReachesXdgOpenAsOneArgumentExactly) {
    recordingProgram("xdg-open");
    const std::string url = "https://example.org/a b?q=$(touch pwned)&x=`id`;rm -rf ~ 'it' \"so\"";
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(opening_.openURL(url));
    EXPECT_EQ(argumentsOf("xdg-open"), url + "\n");
    ::testing::internal::GetCapturedStderr();
    // Had the address passed through a shell, $(touch pwned) would have created this file in the
    // working directory.
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(XdgOpeningTest, WhatIsNoAddressNeverReachesXdgOpen) {
    recordingProgram("xdg-open");
    ::testing::internal::CaptureStderr();
    // The inputs cover option-like words, text with no colon, an empty scheme, a scheme that
    // starts with a digit, and the empty string. Every one is refused before any program starts.
    for (const char* notAnAddress : {"--help", "-v", "plain words", ":no-scheme", "1http://x", ""}) {
        SCOPED_TRACE(notAnAddress);
        EXPECT_FALSE(opening_.openURL(notAnAddress));
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Only the wording of the first refusal is pinned. It arrives on stderr, which is captured
    // here.
    EXPECT_NE(err.find("cannot open '--help': it is not an address"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(tmp_ / "xdg-open.args"));
}

TEST_F(XdgOpeningTest, FailuresAreLoggedWithTheirReasonNowOrWhenXdgOpenEnds) {
    ::testing::internal::CaptureStderr();
    // Not installed: refused at once.
    EXPECT_FALSE(opening_.openURL("https://example.org"));
    // With PATH holding only an empty folder, xdg-open cannot be started. openURL returns false
    // straight away and logs the start error with its system reason.
    EXPECT_TRUE(
        loggedLineWith("could not open 'https://example.org': cannot start 'xdg-open': No such file"));
    // Installed, but it finds nothing to open the address with.
    recordingProgram("xdg-open", "exit 4");
    // Once the program has started, openURL returns true even though it later exits with status 4.
    // That failure is logged only when the child ends, which is why loggedLineWith polls for it.
    EXPECT_TRUE(opening_.openURL("weird-scheme:thing"));
    EXPECT_TRUE(loggedLineWith("'xdg-open weird-scheme:thing' exited with status 4"));
    ::testing::internal::GetCapturedStderr();
}

// TERMINAL only counts while x-terminal-emulator is absent. At first neither program exists. Then
// my-term is found through TERMINAL, whether given by name or by absolute path, and a name that is
// not installed gives nullopt. Once x-terminal-emulator exists, it wins over TERMINAL.
TEST_F(XdgOpeningTest, TheTerminalIsTheDesktopsTerminalElseTheOneTERMINALNames) {
    EXPECT_EQ(opening_.urlForApplication(XdgOpening::kTerminalIdentifier), std::nullopt);
    recordingProgram("my-term");
    {
        // These ScopedEnv objects stack, and each one restores the value that was set before it.
        // Leaving the block therefore ends with TERMINAL unset again.
        ScopedEnv named("TERMINAL", std::string("my-term"));
        EXPECT_EQ(opening_.urlForApplication(XdgOpening::kTerminalIdentifier), tmp_ / "bin/my-term");
        ScopedEnv absolute("TERMINAL", tmp_ / "bin/my-term");
        EXPECT_EQ(opening_.urlForApplication(XdgOpening::kTerminalIdentifier), tmp_ / "bin/my-term");
        ScopedEnv missing("TERMINAL", std::string("not-installed-term"));
        EXPECT_EQ(opening_.urlForApplication(XdgOpening::kTerminalIdentifier), std::nullopt);
    }
    recordingProgram("x-terminal-emulator");
    ScopedEnv named("TERMINAL", std::string("my-term"));
    const auto terminal = opening_.urlForApplication(XdgOpening::kTerminalIdentifier);
    EXPECT_EQ(terminal, tmp_ / "bin/x-terminal-emulator");
    // Any identifier other than kTerminalIdentifier gives nullopt, even with a terminal installed.
    EXPECT_EQ(opening_.urlForApplication("org.example.Other"), std::nullopt);

    // openApplication passes the program no arguments, so the recorded file is empty.
    opening_.openApplication(*terminal);
    EXPECT_EQ(argumentsOf("x-terminal-emulator"), "");
}

TEST_F(XdgOpeningTest, AProgramThatIsNotExecutableIsNotFound) {
    // A regular file without execute permission and a directory named my-term both sit on PATH,
    // and neither counts as a program.
    writeFile(tmp_ / "bin/x-terminal-emulator", "not a program");
    fs::create_directories(tmp_ / "bin/my-term");
    ScopedEnv named("TERMINAL", std::string("my-term"));
    EXPECT_EQ(opening_.urlForApplication(XdgOpening::kTerminalIdentifier), std::nullopt);
    // A relative path with a folder part also gives nullopt here.
    EXPECT_EQ(findProgram("relative/x-terminal-emulator"), std::nullopt);
}

}  // namespace
}  // namespace platform::xdg
