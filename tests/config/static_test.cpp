/*
 * Checks how Static::Init restores settings from user defaults. Each table case installs its own
 * store, resets the process state and runs Init, then compares the five settings with the built-in
 * ones plus that case's changes; a counting store shows Init never writes. A second test saves a
 * setting while a simulated program host runs, restarts the process, and finds the setting again.
 */
#include "src/config/static.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/user_defaults.h"
#include "platform/platform.h"
#include "tests/support/two_screen_desktop.h"
#include "tools/vantorel-sim/program_host.h"

namespace vantorel {
namespace {

using platform::Date;
using platform::Dictionary;
using platform::Value;

// The five settings compared as one value, so a failing case prints all of them.
struct Settings {
    double Sensivity;
    std::int64_t MaxApps;
    bool EnableDockMouseSlowering;
    bool DisableOnDockSide;
    bool EnableRequiredAcceleration;
    friend bool operator==(const Settings&, const Settings&) = default;
};

std::ostream& operator<<(std::ostream& os, const Settings& s) {
    return os << "{Sensivity=" << s.Sensivity << " MaxApps=" << s.MaxApps
              << " EnableDockMouseSlowering=" << s.EnableDockMouseSlowering
              << " DisableOnDockSide=" << s.DisableOnDockSide
              << " EnableRequiredAcceleration=" << s.EnableRequiredAcceleration << "}";
}

Settings current() {
    return Settings{Static::Sensivity, Static::MaxApps, Static::EnableDockMouseSlowering,
                    Static::DisableOnDockSide, Static::EnableRequiredAcceleration};
}

// The values Init leaves when nothing valid is stored; the empty-store case checks them.
constexpr Settings kBuiltIn{10.0, 4, false, false, true};

// Builds an expected value as the built-in one with one edit applied, so each case states only the
// fields it touches.
Settings with(void (*change)(Settings&)) {
    Settings s = kBuiltIn;
    change(s);
    return s;
}

struct ReadCase {
    const char* name;
    Dictionary stored;
    Settings expected;
};

// A stored value counts only when it converts exactly to the member's type; anything else
// leaves the member as it is. Values out of the settings' ranges are restored as they are.
const std::vector<ReadCase>& readCases() {
    // Integer-valued numbers convert to the member type: 12.0 counts for MaxApps while 12.5 is
    // ignored. Booleans accept a real Boolean or the integers 0 and 1. Key names must match
    // exactly, including case and trailing spaces.
    static const std::vector<ReadCase> cases = {
        {"an empty store keeps the built-in values", {}, kBuiltIn},
        {"an integer Sensivity reads as a double", {{"Sensivity", Value(7)}}, with([](Settings& s) {
             s.Sensivity = 7.0;
         })},
        {"a fractional Sensivity", {{"Sensivity", Value(7.25)}}, with([](Settings& s) {
             s.Sensivity = 7.25;
         })},
        {"a fractional MaxApps is ignored", {{"MaxApps", Value(12.5)}}, kBuiltIn},
        {"a whole double MaxApps counts", {{"MaxApps", Value(12.0)}}, with([](Settings& s) {
             s.MaxApps = 12;
         })},
        {"a text for a Boolean is ignored", {{"EnableRequiredAcceleration", Value("false")}}, kBuiltIn},
        {"a text for a number is ignored", {{"Sensivity", Value("7")}}, kBuiltIn},
        {"a date for a number is ignored", {{"MaxApps", Value(Date{5})}}, kBuiltIn},
        {"a Boolean holding 2 is ignored", {{"EnableDockMouseSlowering", Value(2)}}, kBuiltIn},
        {"integer 1 and 0 count as Booleans",
         {{"EnableDockMouseSlowering", Value(1)}, {"EnableRequiredAcceleration", Value(0)}},
         with([](Settings& s) {
             s.EnableDockMouseSlowering = true;
             s.EnableRequiredAcceleration = false;
         })},
        {"Booleans",
         {{"DisableOnDockSide", Value(true)}, {"EnableRequiredAcceleration", Value(false)}},
         with([](Settings& s) {
             s.DisableOnDockSide = true;
             s.EnableRequiredAcceleration = false;
         })},
        {"Sensivity out of range is restored as it is", {{"Sensivity", Value(50.0)}}, with([](Settings& s) {
             s.Sensivity = 50.0;
         })},
        {"MaxApps below range", {{"MaxApps", Value(1)}}, with([](Settings& s) { s.MaxApps = 1; })},
        {"MaxApps above range", {{"MaxApps", Value(40)}}, with([](Settings& s) { s.MaxApps = 40; })},
        {"other keys do not matter", {{"sensivity", Value(3.0)}, {"MaxApps ", Value(9)}}, kBuiltIn},
    };
    return cases;
}

// Counts the saves that reach the store.
class CountingStorage final : public platform::DefaultsStorage {
public:
    explicit CountingStorage(Dictionary contents) : contents_(std::move(contents)) {}
    Dictionary load() override { return contents_; }
    // Replaces the contents and counts the call, so a test can check both that nothing was saved
    // and that the contents are unchanged.
    void save(const Dictionary& contents) override {
        contents_ = contents;
        ++saves;
    }
    int saves = 0;

private:
    Dictionary contents_;
};

class StaticInitRuleTest : public testing::TwoScreenDesktop {
protected:
    // Resets Static after each test, so settings restored here do not carry into later tests in
    // the same process.
    ~StaticInitRuleTest() override { Static::resetForNewProcess(); }
};

TEST_F(StaticInitRuleTest, ReadsEachSettingByItsRule) {
    for (const auto& c : readCases()) {
        SCOPED_TRACE(c.name);
        auto storage = std::make_shared<CountingStorage>(c.stored);
        platform::UserDefaults defaults(storage);
        // The case's store is swapped in only around Init and then put back, leaving the fixture's
        // own defaults untouched.
        platform::UserDefaults* installed = platform::current().userDefaults;
        platform::current().userDefaults = &defaults;
        // Resetting before every Init makes each case start from the built-in values, not from the
        // previous case's result.
        Static::resetForNewProcess();
        Static::Init();
        platform::current().userDefaults = installed;
        EXPECT_EQ(current(), c.expected);
        // Init only reads: nothing is written back, not even the values it used.
        EXPECT_EQ(storage->saves, 0);
        EXPECT_EQ(storage->load(), c.stored);
    }
}

TEST_F(StaticInitRuleTest, ASavedSettingSurvivesARestart) {
    sim::ProgramHost host;
    host.start();
    EXPECT_FALSE(Static::DisableOnDockSide);
    // Written through the running program's defaults; after the restart, Init reads it back.
    Static::User().setBool("DisableOnDockSide", true);
    host.quit();
    sim.restartProcess();
    host.start();
    EXPECT_TRUE(Static::DisableOnDockSide);
    host.quit();
}

}  // namespace
}  // namespace vantorel
