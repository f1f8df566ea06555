// The controls of the declarative view layer as a user works them in a panel: found by
// label, they write their bindings, report editing, keep to their ranges, and re-render
// their view so that its change actions run.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/window_system.h"
#include "platform/platform.h"
#include "platform/sim/sim_panel_user.h"
#include "platform/ui/actions.h"
#include "platform/ui/button.h"
#include "platform/ui/composed_view.h"
#include "platform/ui/group_box.h"
#include "platform/ui/hosting_view.h"
#include "platform/ui/hover.h"
#include "platform/ui/slider.h"
#include "platform/ui/stack.h"
#include "platform/ui/state.h"
#include "platform/ui/stepper.h"
#include "platform/ui/style_modifiers.h"
#include "platform/ui/system_image.h"
#include "platform/ui/text_field.h"
#include "platform/ui/toggle.h"
#include "tests/support/two_screen_desktop.h"

namespace vantorel::testing {
namespace {

namespace ui = platform::ui;
using Log = std::vector<std::string>;

// One control of each kind over its own state cell; every editing report and change
// action is logged with the value the cell holds at that moment.
class Form final : public ui::ComposedView {
public:
    // Runs the declarative controls as a simulated user works them in an open panel. Form builds a
    // toggle, an unlabelled toggle named by an accessibility label, a slider, a stepper, a button
    // and a text field, each over its own State cell, and the fixture hosts it in a panel on a
    // two-screen test desktop. SimPanelUser finds each control by label and returns an empty
    // string on success, or an error message that the miss cases compare word for word. Change
    // actions from onChange run only after a render, once the loop is idle. Further tests check
    // stack and group box sizes and hover reports.
    explicit Form(Log* log) : log(log) {}
    ui::ViewRef body() const override {
        auto l = log;
        ui::ViewRef toggle = std::make_shared<ui::Toggle>(
            ui::hstack(ui::VerticalAlignment::Center, {ui::systemImage("lock"), ui::text(" Lock it")}),
            on.binding());
        // onChange is given the cell's value at this render; its action ran only after the next
        // render, once the loop went idle, with the new value.
        toggle = ui::onChange<bool>(std::move(toggle), on.get(), [l](const bool& v) {
            l->push_back(std::string("changed ") + (v ? "on" : "off"));
        });
        ui::ViewRef unnamed =
            ui::accessibilityLabel(std::make_shared<ui::Toggle>(ui::text(""), side.binding()), "Left side");
        // The State copy reads the same cell when the callback runs, so "begin" logs the old
        // amount and "end" the new one.
        const auto sliderValue = amount;
        ui::ViewRef slider = std::make_shared<ui::Slider>(
            ui::text(" Amount:"), amount.binding(), 1.0, 20.0, [l, sliderValue](bool editing) {
                l->push_back(std::string(editing ? "begin " : "end ") +
                             platform::formatNumber(sliderValue.get()));
            });
        const auto stepperValue = count;
        ui::ViewRef stepper = std::make_shared<ui::Stepper>(
            ui::text(" Count: " + std::to_string(count.get())), count.binding(), 3, 15, 1,
            [l, stepperValue](bool editing) {
                l->push_back(std::string(editing ? "begin " : "end ") + std::to_string(stepperValue.get()));
            });
        ui::ViewRef button = std::make_shared<ui::Button>(ui::text("Go"), [l] { l->push_back("pressed"); });
        ui::ViewRef field = std::make_shared<ui::TextField>("Command", words.binding());
        return ui::vstack(ui::HorizontalAlignment::Center, {toggle, unnamed, slider, stepper, button, field});
    }
    std::vector<std::shared_ptr<ui::StateCellBase>> stateCells() const override {
        return {on.cell(), side.cell(), amount.cell(), count.cell(), words.cell()};
    }

    Log* log;
    ui::State<bool> on{false};
    ui::State<bool> side{true};
    ui::State<double> amount{10.0};
    ui::State<std::int64_t> count{4};
    ui::State<std::string> words{"before"};
};

class ControlsTest : public TwoScreenDesktop {
protected:
    void open() {
        // The panel opens only when a test calls open(), so a test can set state first, as the
        // stepper test does, or leave it closed, as the first miss case does.
        panel = platform::current().windows->makePanel(platform::Rect{100, 100, 300, 300}, 0);
        host = std::make_shared<ui::HostingView>(form);
        panel->setContentView(host);
        panel->orderFront();
    }

    Log log;
    std::shared_ptr<Form> form = std::make_shared<Form>(&log);
    platform::PanelRef panel;
    std::shared_ptr<ui::HostingView> host;
    // The user works through the current platform's window system, the same one open() makes the
    // panel with.
    platform::sim::SimPanelUser user{*platform::current().windows};
};

TEST_F(ControlsTest, ATogglesFlipRendersAgainAndRunsItsChangeAction) {
    open();
    EXPECT_EQ(user.toggle("Lock it"), "");
    EXPECT_TRUE(form->on.get());
    EXPECT_TRUE(log.empty()) << "the change action waits for the render";
    // Running the loop until idle lets the re-render happen and its change action run.
    loop().runUntilIdle();
    EXPECT_EQ(log, Log{"changed on"});
    EXPECT_EQ(user.toggle("Left side"), "") << "found by its accessibility label";
    EXPECT_FALSE(form->side.get());
}

TEST_F(ControlsTest, ASlideBeginsEditingOnTheOldValueAndEndsOnTheNewOneInsideTheRange) {
    open();
    EXPECT_EQ(user.slide("Amount:", 15), "");
    // 99 is past the maximum 20, so the value clamps and editing ends on 20; the second slide
    // begins on 15, where the first one ended.
    EXPECT_EQ(user.slide("Amount:", 99), "");
    EXPECT_EQ(log, (Log{"begin 10", "end 15", "begin 15", "end 20"}));
    EXPECT_EQ(form->amount.get(), 20.0);
}

TEST_F(ControlsTest, AStepperStopsAtTheEndsOfItsRangeAndReportsEveryClick) {
    // Starting at 14, the first step reaches the maximum 15 and the second is held there.
    form->count.set(14);
    open();
    EXPECT_EQ(user.step("Count:", +1), "") << "found by the beginning of its label";
    EXPECT_EQ(user.step("Count:", +1), "");
    EXPECT_EQ(form->count.get(), 15);
    form->count.set(3);
    // The loop is run so the label re-renders as "Count: 3" before the log is cleared and the step
    // looks for that label.
    loop().runUntilIdle();
    log.clear();
    EXPECT_EQ(user.step("Count: 3", -1), "");
    // A step down at the minimum still reports begin and end, with no value change between them.
    EXPECT_EQ(log, (Log{"begin 3", "end 3"}));
}

TEST_F(ControlsTest, ButtonsAndTextFieldsActOnTheirFindings) {
    open();
    EXPECT_EQ(user.press("Go"), "");
    EXPECT_EQ(user.type("Command", "after"), "");
    EXPECT_EQ(log, Log{"pressed"});
    EXPECT_EQ(form->words.get(), "after");
}

struct MissCase {
    bool open;
    std::string label;
    std::string error;
};

// Each MissCase either opens the panel or not, presses a label and expects the user's exact error.
class ControlsMissTest : public ControlsTest, public ::testing::WithParamInterface<MissCase> {};

TEST_P(ControlsMissTest, WhatCannotBeWorkedIsSaidAndNothingChanges) {
    if (GetParam().open) open();
    EXPECT_EQ(user.press(GetParam().label), GetParam().error);
    // A failed press logs nothing and leaves the toggle off, even when the label is found but
    // names a toggle rather than a button.
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(form->on.get());
}

INSTANTIATE_TEST_SUITE_P(
    Misses, ControlsMissTest,
    ::testing::Values(MissCase{false, "Go", "no panel of the program is open"},
                      MissCase{true, "Stop", "no control labelled \"Stop\" in the front panel"},
                      MissCase{true, "", "no control labelled \"\" in the front panel"},
                      MissCase{true, "Lock it", "the control labelled \"Lock it\" is not a button"}));

// A view's fitting size is that of a host with the view as its root.
platform::Size fitting(ui::ViewRef view) { return ui::HostingView(std::move(view)).fittingSize(); }

TEST_F(ControlsTest, StacksLayChildrenSideBySideAndSpacersKeepTheirMinimum) {
    const auto a = std::make_shared<ui::Button>(ui::text("abcd"), nullptr);
    const auto b = std::make_shared<ui::Button>(ui::text("ab"), nullptr);
    const platform::Size as = fitting(a), bs = fitting(b), xs = fitting(ui::text("x"));
    // A button is its label with room around it.
    EXPECT_EQ(as.width, fitting(ui::text("abcd")).width + 2 * ui::Button::kLabelInset);
    const auto host = std::make_shared<ui::HostingView>(ui::vstack(
        ui::HorizontalAlignment::Center,
        {ui::hstack(ui::VerticalAlignment::Center, {a, ui::spacer(), b}), ui::spacer(20), ui::text("x")}));
    host->frame = platform::Rect{0, 0, 200, 100};
    host->layout();
    // The row's spacer pushes the buttons to its ends; the column's spacer takes the height
    // the row and the text leave.
    EXPECT_EQ(host->platformViewFor(*a)->frame, (platform::Rect{0, 100 - as.height, as.width, as.height}));
    EXPECT_EQ(host->platformViewFor(*b)->frame,
              (platform::Rect{200 - bs.width, 100 - bs.height, bs.width, bs.height}));
    EXPECT_EQ(host->fittingSize(),
              (platform::Size{as.width + 8 + 8 + bs.width, as.height + 8 + 20 + 8 + xs.height}));
}

TEST_F(ControlsTest, AGroupBoxPutsItsLabelAboveItsBoxAndItsContentInsideTheInset) {
    const platform::Size label = fitting(ui::text("abc"));
    const auto host = std::make_shared<ui::HostingView>(ui::groupBox(
        ui::text("abc"), ui::frame(ui::spacer(), ui::Frame::Limits{.width = 100.0, .height = 40.0})));
    // The box adds 12 to the content's width and height, and the label's height plus 3 goes on
    // top, so 100 x 40 content gives 112 wide.
    EXPECT_EQ(host->fittingSize(), (platform::Size{100 + 12, label.height + 3 + 40 + 12}));
}

TEST_F(ControlsTest, HoverIsReportedOnceOnEnteringAndOnceOnLeaving) {
    Log hovers;
    const auto hover = std::make_shared<ui::OnHover>(
        ui::text("about"), [&hovers](bool inside) { hovers.push_back(inside ? "in" : "out"); });
    const auto host = std::make_shared<ui::HostingView>(hover);
    // The platform view made for an OnHover is a HoverTrackingView, which takes the enter and exit
    // calls directly.
    auto* view = dynamic_cast<ui::HoverTrackingView*>(host->platformViewFor(*hover).get());
    ASSERT_TRUE(view);
    view->pointerEntered();
    // A second enter while already inside is not reported again.
    view->pointerEntered();
    view->pointerExited();
    EXPECT_EQ(hovers, (Log{"in", "out"}));
}

}  // namespace
}  // namespace vantorel::testing
