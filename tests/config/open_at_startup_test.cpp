// The open-at-login switch: what reading and writing it saves, and what the system's
// login-item service is asked, on systems with and without that service.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/desktop/user_defaults.h"
#include "src/config/static.h"
#include "tests/support/two_screen_desktop.h"

namespace vantorel::testing {
namespace {

using platform::sim::LoginItemFailure;
using Requests = std::vector<std::string>;

// Fixture over the two-screen simulated desktop. It turns off echo to stdout for its own lifetime
// and reads the OpenAtStartup entry straight from the defaults storage, giving nullopt when the
// entry is absent.
class OpenAtStartupTest : public TwoScreenDesktop {
protected:
    OpenAtStartupTest() { platform::setEchoToStdout(false); }
    ~OpenAtStartupTest() override { platform::setEchoToStdout(true); }
    std::optional<platform::Value> stored() const {
        const auto all = desktop.defaultsStorage()->load();
        const auto it = all.find("OpenAtStartup");
        return it == all.end() ? std::nullopt : std::optional(it->second);
    }
    // Counts the printed failure lines. The failure cases below count this one text whether
    // register or unregister was refused.
    std::size_t failureLines() const {
        std::size_t n = 0;
        for (const auto& l : desktop.lines()) n += l == "failed unregister from services";
        return n;
    }
};

// With nothing stored, the first read saves true and sends one register request. The second read
// finds the saved value and sends nothing more.
TEST_F(OpenAtStartupTest, TheFirstReadSavesTrueAndRegistersOnce) {
    EXPECT_TRUE(Static::OpenAtStartup());
    EXPECT_EQ(stored(), platform::Value(true));
    EXPECT_TRUE(sim.loginItems().registered());
    EXPECT_TRUE(Static::OpenAtStartup());
    EXPECT_EQ(sim.loginItems().requests(), Requests{"register"}) << "a stored value is only read";
}

// Each stored value of the wrong kind, a string or the integer 2, is replaced by true and
// registers again, hence two requests.
TEST_F(OpenAtStartupTest, AStoredValueOfAnotherKindIsReplacedByTrue) {
    for (const platform::Value& bad : {platform::Value("false"), platform::Value(2)}) {
        sim.userDefaults().set("OpenAtStartup", bad);
        EXPECT_TRUE(Static::OpenAtStartup());
        EXPECT_EQ(stored(), platform::Value(true));
    }
    EXPECT_EQ(sim.loginItems().requests(), (Requests{"register", "register"}));
}

TEST_F(OpenAtStartupTest, AStoredFalseIsReadWithoutAskingTheSystem) {
    sim.userDefaults().setBool("OpenAtStartup", false);
    EXPECT_FALSE(Static::OpenAtStartup());
    EXPECT_TRUE(sim.loginItems().requests().empty());
}

// Each write sends the request matching its value, in order: unregister for false, then register
// for true.
TEST_F(OpenAtStartupTest, WritingSavesTheValueAndAsksTheSystemThatWay) {
    Static::setOpenAtStartup(false);
    EXPECT_EQ(stored(), platform::Value(false));
    Static::setOpenAtStartup(true);
    EXPECT_EQ(stored(), platform::Value(true));
    EXPECT_EQ(sim.loginItems().requests(), (Requests{"unregister", "register"}));
    EXPECT_TRUE(sim.loginItems().registered());
}

struct FailureCase {
    LoginItemFailure failure;
    bool launch;
    bool printsFailure;
};

class OpenAtStartupFailureTest : public OpenAtStartupTest,
                                 public ::testing::WithParamInterface<FailureCase> {};

// Only a failure in the direction being asked for prints a line: Register when turning on,
// Unregister when turning off, Both for either. Whatever happens, the choice stays stored.
TEST_P(OpenAtStartupFailureTest, ARefusalPrintsOneLineAndKeepsTheSavedChoice) {
    const auto& c = GetParam();
    desktop.setLoginItemFailure(c.failure);
    Static::setOpenAtStartup(c.launch);
    EXPECT_EQ(failureLines(), c.printsFailure ? 1u : 0u);
    EXPECT_EQ(stored(), platform::Value(c.launch)) << "the user's choice stays saved";
}

INSTANTIATE_TEST_SUITE_P(Directions, OpenAtStartupFailureTest,
                         ::testing::Values(FailureCase{LoginItemFailure::None, true, false},
                                           FailureCase{LoginItemFailure::Register, true, true},
                                           FailureCase{LoginItemFailure::Register, false, false},
                                           FailureCase{LoginItemFailure::Unregister, false, true},
                                           FailureCase{LoginItemFailure::Unregister, true, false},
                                           FailureCase{LoginItemFailure::Both, true, true},
                                           FailureCase{LoginItemFailure::Both, false, true}));

// On 12.6.0 the switch is saved but no request is sent. After the version becomes 13.0.0,
// CheckOpenAtStartup(true) registers.
TEST_F(OpenAtStartupTest, OlderSystemsSaveTheSwitchButHaveNoServiceToAsk) {
    desktop.setSystemVersion({12, 6, 0});
    EXPECT_TRUE(Static::OpenAtStartup());
    EXPECT_EQ(stored(), platform::Value(true));
    Static::setOpenAtStartup(false);
    EXPECT_TRUE(sim.loginItems().requests().empty());
    desktop.setSystemVersion({13, 0, 0});
    Static::CheckOpenAtStartup(true);
    EXPECT_EQ(sim.loginItems().requests(), Requests{"register"}) << "13.0.0 has the service";
}

}  // namespace
}  // namespace vantorel::testing
