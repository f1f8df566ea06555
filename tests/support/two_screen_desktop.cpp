/*
 * Gives each test a desktop with both screens connected before the simulated platform is built on
 * it. runFor advances that platform's loop by virtual seconds.
 */
#include "tests/support/two_screen_desktop.h"

namespace vantorel::testing {

namespace {
platform::sim::SimDesktop& withScreens(platform::sim::SimDesktop& d) {
    d.connectScreen({.id = 1, .frame = {0, 0, 1440, 900}, .scale = 2, .name = "Built-in Retina Display"});
    d.connectScreen({.id = 2, .frame = {1440, 0, 1920, 1080}, .scale = 1, .name = "External Display"});
    return d;
}
}  // namespace

// withScreens returns the same desktop, so both screens exist before sim is constructed from it.
// This works only because desktop is declared before sim in the class.
TwoScreenDesktop::TwoScreenDesktop() : sim(withScreens(desktop), VANTOREL_RESOURCES_DIR) {}

TwoScreenDesktop::~TwoScreenDesktop() = default;

void TwoScreenDesktop::runFor(double seconds) { sim.loop().runFor(platform::fromSeconds(seconds)); }

}  // namespace vantorel::testing
