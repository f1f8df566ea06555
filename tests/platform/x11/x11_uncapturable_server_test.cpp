// A server that cannot capture the screen (no RENDER, no DAMAGE) stands for a refused
// Screen Recording permission: the shareable content fails, the real program turns the
// effect off and shows its notice, and standard error names what the server lacks.

#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/runloop/task.h"
#include "platform/screencapture/capture_error.h"
#include "tests/platform/x11/program_test.h"
#include "tests/platform/x11/x11_capture_fixture.h"

namespace {

using vantorel::testing::CaptureProgram;
using vantorel::testing::X11Session;

struct Uncapturable {
    std::vector<std::string> serverArguments;
    std::string lacking;  // as the program says it
};

const std::vector<Uncapturable>& uncapturableServers() {
    static const std::vector<Uncapturable> servers{
        {{"-extension", "RENDER"}, "the RENDER extension"},
        {{"-extension", "DAMAGE"}, "the DAMAGE extension"},
        {{"-extension", "RENDER", "-extension", "DAMAGE"}, "the RENDER extension and the DAMAGE extension"},
    };
    return servers;
}

std::string stderrLine(const std::string& lacking) {
    return "vantorel: the X server cannot capture the screen: it lacks " + lacking + "; the effect is off\n";
}

// Each query of the shareable content fails as for a refused permission, with what the
// server lacks; standard error says it once; no stream is made.
TEST(X11UncapturableServerTest, TheShareableContentFailsAsForARefusedPermission) {
    if (const auto missing = X11Session::missingProgram()) GTEST_SKIP() << "not installed: " << *missing;
    for (const Uncapturable& server : uncapturableServers()) {
        SCOPED_TRACE(server.lacking);
        X11Session session(X11Session::Options{
            .width = 640, .height = 480, .windowManager = false, .serverArguments = server.serverArguments});
        CaptureProgram program(session.display());
        ::testing::internal::CaptureStderr();
        for (int query = 0; query < 2; ++query) {
            std::optional<std::string> failure;
            bool answered = false;
            auto task = [&]() -> platform::Task<> {
                try {
                    (void)co_await program.capture().shareableContent(false, true);
                } catch (...) {
                    failure = platform::localizedDescription(std::current_exception());
                }
                answered = true;
            };
            platform::spawn(task());
            ASSERT_TRUE(program.runUntil([&] { return answered; }));
            EXPECT_EQ(failure, "The X server cannot capture the screen: it lacks " + server.lacking + ".");
        }
        platform::ContentFilter filter;
        filter.display = platform::ShareableDisplay{1, 640, 480, platform::Rect{0, 0, 640, 480}};
        EXPECT_EQ(program.capture().makeStream(filter, platform::StreamConfiguration{}, nullptr), nullptr);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), stderrLine(server.lacking));
    }
}

// The real program. One desktop per kind of server; Index picks the server (-1: a server
// that can capture).
template <int Index>
struct ServerDesktop {
    static constexpr int kIndex = Index;
    static X11Session::Options options() {
        X11Session::Options o{.width = 1920, .height = 1080};
        if (Index >= 0) o.serverArguments = uncapturableServers()[Index].serverArguments;
        return o;
    }
};

template <class Tag>
class X11UncapturableServerProgramTest : public vantorel::testing::X11ProgramTest<Tag> {
protected:
    // The width of a shown window of the program at least as wide as the welcome banner's
    // picture: one of the two panels of one picture (with the panel's margins), or absent.
    std::optional<int> shownPanelWidth() {
        for (const xcb_window_t w : this->programWindows()) {
            const auto place = this->placeOf(w);
            if (this->viewable(w) && place && place->width >= kWelcomeWidth) return place->width;
        }
        return std::nullopt;
    }
    static bool isNotice(int width) { return width >= kNoticeWidth; }
    // The widths of the pictures: the missing-permission notice's and the welcome banner's.
    static constexpr int kNoticeWidth = 874;
    static constexpr int kWelcomeWidth = 820;
};

using Servers = ::testing::Types<ServerDesktop<0>, ServerDesktop<1>, ServerDesktop<-1>>;
TYPED_TEST_SUITE(X11UncapturableServerProgramTest, Servers);

// Started for the first time ever: where the server cannot capture, the missing-permission
// notice shows and the line names what it lacks; where it can, the welcome banner shows
// instead (the permission counts as granted) and nothing is said about capture.
TYPED_TEST(X11UncapturableServerProgramTest, TheNoticeShowsOnlyWhereTheServerCannotCapture) {
    std::filesystem::remove(this->folder() / "config" / "vantorel" / "defaults");
    ASSERT_NO_FATAL_FAILURE(this->startProgram());
    const bool capturable = TypeParam::kIndex < 0;
    std::optional<int> width;
    EXPECT_TRUE(X11Session::waitFor([&] { return (width = this->shownPanelWidth()).has_value(); },
                                    this->kProgramLimit))
        << "the program said: " << this->errors();
    EXPECT_EQ(width && this->isNotice(*width), !capturable) << "a panel " << width.value_or(0) << " wide";
    const std::string errors = this->errors();
    if (capturable) {
        EXPECT_EQ(errors.find("cannot capture"), std::string::npos) << errors;
        EXPECT_TRUE(X11Session::waitFor(
            [&] { return this->output().find("recording started!") != std::string::npos; },
            this->kProgramLimit));
    } else {
        EXPECT_EQ(
            vantorel::testing::count(errors, stderrLine(uncapturableServers()[TypeParam::kIndex].lacking)),
            1u)
            << errors;
    }
}

}  // namespace
