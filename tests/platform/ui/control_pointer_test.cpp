// The controls worked by the pointer: where each takes a press, what a click, a press let go
// elsewhere and a drag do, in which order they report editing, and how the wheel and the
// presses find their way through a hosting view.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/value.h"
#include "platform/text/text_layout.h"
#include "platform/ui/button.h"
#include "platform/ui/color_view.h"
#include "platform/ui/hosting_view.h"
#include "platform/ui/hover.h"
#include "platform/ui/modifiers.h"
#include "platform/ui/pointer_delivery.h"
#include "platform/ui/slider.h"
#include "platform/ui/stack.h"
#include "platform/ui/stepper.h"
#include "platform/ui/system_image.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_styles.h"
#include "platform/ui/toggle.h"

namespace vantorel::testing {
namespace {

namespace ui = platform::ui;
using platform::Point;
using platform::Rect;
using Log = std::vector<std::string>;

// A binding onto `value` that logs every change as "set VALUE".
template <class T>
ui::Binding<T> logged(T& value, Log& log) {
    // Drives the pointer handling of the toggle, button, slider, stepper and text field views with
    // direct mouseDownAt, mouseDraggedAt and mouseUpAt calls, then sends presses, drags, releases
    // and wheel scrolls through PointerDelivery into a HostingView. Each control writes through a
    // Binding; `logged` builds one that records each real change as "set VALUE". The tests add
    // begin and end entries from onEditingChanged to the same log, so the order of editing reports
    // and value writes is compared as one list. Case tables pair a press point with a release
    // point and whether the control acts.
    return ui::Binding<T>{[&value] { return value; },
                          [&value, &log](T v) {
                              // Writes of the value already held are dropped, so the log shows
                              // only real changes; a slider dragged again to its maximum logs a
                              // single "set 20".
                              if (v == value) return;
                              value = v;
                              // The value goes through double so one formatter serves bool, double
                              // and integer cells; 10.5 logs "set 10.5".
                              log.push_back("set " + platform::formatNumber(double(v)));
                          }};
}

// What a press at `down` let go at `up` does.
struct ClickCase {
    // Names the case in failure messages.
    const char* what;
    Point down;
    Point up;
    // Whether the release should make the control act.
    bool acts;
};

// A switch 100 x 20 with a label 60 wide: the switch is the trailing 32 x 18.
TEST(ControlPointerTest, ASwitchFlipsOnAClickOnItselfOnly) {
    // The switch is the trailing 32 points, x 68 to 100, and both press and release must fall on
    // it: (69, 2) and (99, 18) sit near its opposite corners, (80, 25) lies outside the 20-high
    // view, and x 20 is on the label.
    const ClickCase cases[] = {
        {"a click on the switch", {80, 10}, {80, 10}, true},
        {"a click on its other end", {69, 2}, {99, 18}, true},
        {"let go beside it", {80, 10}, {80, 25}, false},
        {"let go on the label", {80, 10}, {20, 10}, false},
        {"pressed on the label", {20, 10}, {80, 10}, false},
        {"a click on the label", {20, 10}, {20, 10}, false},
        {"let go where its window has gone", {80, 10}, ui::PointerDelivery::kNowhere, false},
    };
    for (const auto& c : cases) {
        bool on = false;
        ui::ToggleView view;
        view.frame = Rect{0, 0, 100, 20};
        view.labelWidth = 60;
        view.isOn = ui::Binding<bool>{[&] { return on; }, [&](bool v) { on = v; }};
        view.mouseDownAt(c.down);
        // The flip waits for the release; the press alone changes nothing.
        EXPECT_FALSE(on) << c.what << ": nothing before the release";
        view.mouseUpAt(c.up);
        EXPECT_EQ(on, c.acts) << c.what;
        // The next click starts afresh.
        view.mouseDownAt({80, 10});
        view.mouseUpAt({80, 10});
        // A second full click on the switch flips it in every case, so a missed click leaves no
        // press behind to spoil the next one.
        EXPECT_EQ(on, !c.acts) << c.what;
    }
}

TEST(ControlPointerTest, AButtonActsWhenLetGoOverItself) {
    // Points are in the button's own coordinates, 0 to 60 across and 0 to 20 up, not its frame's
    // origin at (40, 40); so x 61 and y -1 fall just outside.
    const ClickCase cases[] = {
        {"a click", {30, 10}, {30, 10}, true},
        {"let go elsewhere over it", {2, 2}, {58, 18}, true},
        {"let go beside it", {30, 10}, {61, 10}, false},
        {"let go below it", {30, 10}, {30, -1}, false},
    };
    for (const auto& c : cases) {
        int actions = 0;
        ui::ButtonView view;
        view.frame = Rect{40, 40, 60, 20};
        view.action = [&] { ++actions; };
        view.mouseDownAt(c.down);
        // Moves while the button is held change nothing.
        view.mouseDraggedAt({200, 200});
        EXPECT_EQ(actions, 0) << c.what;
        view.mouseUpAt(c.up);
        EXPECT_EQ(actions, c.acts ? 1 : 0) << c.what;
    }
    int actions = 0;
    ui::ButtonView view;
    view.frame = Rect{0, 0, 60, 20};
    view.action = [&] { ++actions; };
    // A release with no press before it is ignored; only a press that began on the button can act.
    view.mouseUpAt({30, 10});
    EXPECT_EQ(actions, 0) << "a release without a press";
}

// A slider 200 wide with a label 50 wide over 1...20: the knob's centre runs from
// 50 + 6 + 7 = 63 (the minimum) to 200 - 7 = 193 (the maximum).
class SliderPointerTest : public ::testing::Test {
protected:
    // Sets up the slider the comment above describes, starting at 10; editing reports are logged
    // with the value the slider holds at that moment.
    SliderPointerTest() {
        view.frame = Rect{0, 0, 200, 20};
        view.labelWidth = 50;
        view.minimum = 1;
        view.maximum = 20;
        view.value = logged(value, log);
        // The entry reads `value`, not the callback's argument, so "begin" shows the value before
        // the press moves it and "end" the value after the last move.
        view.onEditingChanged = [this](bool editing) {
            log.push_back(std::string(editing ? "begin " : "end ") + platform::formatNumber(value));
        };
    }
    double value = 10;
    Log log;
    ui::SliderView view;
};

TEST_F(SliderPointerTest, ADragSetsTheValueUnderThePointerKeptInsideTheRange) {
    // x 128 is half of the way from 63 to 193 ((128 - 63) / 130 = 0.5), so the value is 1 + 0.5 ×
    // 19 = 10.5, written after editing begins on 10.
    view.mouseDownAt({128, 10});
    EXPECT_EQ(log, (Log{"begin 10", "set 10.5"})) << "editing begins before the value moves";
    // x 193 is the maximum's centre, giving 20; the drag past it keeps 20, and that repeated write
    // is not logged.
    view.mouseDraggedAt({193, 12});
    view.mouseDraggedAt({400, 30});
    EXPECT_EQ(value, 20) << "past the end: the maximum";
    view.mouseDraggedAt({63, 10});
    // -100 clamps to 1, as x 63 already gave, so only one "set 1" shows.
    view.mouseDraggedAt({-100, 10});
    EXPECT_EQ(value, 1) << "past the start: the minimum";
    // (95.5 - 63) / 130 = 0.25, so the value is 1 + 0.25 × 19 = 5.75, and the release there ends
    // editing on it.
    view.mouseDraggedAt({95.5, 10});
    view.mouseUpAt({95.5, 10});
    EXPECT_EQ(log, (Log{"begin 10", "set 10.5", "set 20", "set 1", "set 5.75", "end 5.75"}));
    // After the release the pointer's moves leave it alone.
    view.mouseDraggedAt({193, 10});
    EXPECT_EQ(value, 5.75);
}

TEST_F(SliderPointerTest, AReleaseEndsEditingWhereTheLastMoveLeftTheValue) {
    // x 56 = 63 - 7 is on the track yet before the minimum's centre, so it clamps to 1; the
    // release at kNowhere still ends editing.
    view.mouseDownAt({56, 10});
    view.mouseUpAt(ui::PointerDelivery::kNowhere);
    EXPECT_EQ(log, (Log{"begin 10", "set 1", "end 1"}))
        << "the knob's half width before the start is the track";
}

TEST_F(SliderPointerTest, APressOnTheLabelDoesNothing) {
    // x 20 is inside the 50-wide label, so the press is not taken and the drag and release that
    // follow have no press to continue.
    view.mouseDownAt({20, 10});
    view.mouseDraggedAt({150, 10});
    view.mouseUpAt({150, 10});
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(value, 10);
}

TEST_F(SliderPointerTest, AMoveAndAPressAgreeWithTheSimulatedSlide) {
    // slide(99) runs a whole edit in one call: editing begins on 10, the value clamps to the
    // maximum 20, and editing ends on 20.
    view.slide(99);
    EXPECT_EQ(log, (Log{"begin 10", "set 20", "end 20"}));
}

// A stepper 100 x 22 with a label 60 wide over 3...15: its arrows are the trailing 15 x 22,
// the up arrow the upper half (y up).
TEST(StepperPointerTest, TheUpperHalfStepsUpTheLowerHalfDownStoppingAtTheEnds) {
    struct Case {
        const char* what;
        std::int64_t start;
        Point down;
        Log log;
    };
    // The arrows span x 85 to 100, and in y-up coordinates y 11, the middle of 22, counts as
    // upper. At either end no set appears, yet editing still begins and ends, so a click at an end
    // is still reported.
    const Case cases[] = {
        {"upper half", 5, {92, 15}, {"begin 5", "set 6", "end 6"}},
        {"lower half", 5, {92, 5}, {"begin 5", "set 4", "end 4"}},
        {"the middle counts as upper", 5, {86, 11}, {"begin 5", "set 6", "end 6"}},
        {"up at the maximum", 15, {92, 20}, {"begin 15", "end 15"}},
        {"down at the minimum", 3, {92, 1}, {"begin 3", "end 3"}},
        {"on the label", 5, {30, 15}, {}},
    };
    for (const auto& c : cases) {
        Log log;
        std::int64_t value = c.start;
        ui::StepperView view;
        view.frame = Rect{0, 0, 100, 22};
        view.labelWidth = 60;
        view.minimum = 3;
        view.maximum = 15;
        view.value = logged(value, log);
        view.onEditingChanged = [&](bool editing) {
            log.push_back(std::string(editing ? "begin " : "end ") + std::to_string(value));
        };
        view.mouseDownAt(c.down);
        // The log's size right after the press shows what the press did before any release.
        const std::size_t atPress = log.size();
        // The release lands off the arrows; the step is already made at the press, so where it
        // lets go does not change the value.
        view.mouseUpAt({0, 0});
        EXPECT_EQ(log, c.log) << c.what;
        // Every entry but the final "end" is written at the press; on the label nothing is written
        // at all.
        EXPECT_EQ(atPress, c.log.empty() ? 0 : c.log.size() - 1) << c.what << ": editing ends at the release";
    }
}

// Two fields in one view tree; each logs its editing.
class TextFieldPointerTest : public ::testing::Test {
protected:
    // Builds a 300 x 100 root holding both fields; only a gets a text binding and a commit
    // handler, so b's editing shows only as begin and end.
    TextFieldPointerTest() {
        root->frame = Rect{0, 0, 300, 100};
        for (auto* f : {&a, &b}) {
            *f = std::make_shared<ui::TextFieldView>();
            root->addSubview(*f);
        }
        a->frame = Rect{10, 60, 240, 40};
        b->frame = Rect{10, 10, 240, 22};
        a->text = ui::Binding<std::string>{[this] { return aText; }, [this](std::string t) { aText = t; }};
        a->onEditingChanged = [this](bool editing) { log.push_back(editing ? "a begin" : "a end"); };
        a->onCommit = [this] { log.push_back("a commit"); };
        b->onEditingChanged = [this](bool editing) { log.push_back(editing ? "b begin" : "b end"); };
    }
    std::string aText = "h\xC3\xA9llo";  // "héllo": é is two bytes, 1 and 2
    Log log;
    std::shared_ptr<ui::PlatformView> root = std::make_shared<ui::PlatformView>();
    std::shared_ptr<ui::TextFieldView> a, b;
};

TEST_F(TextFieldPointerTest, AClickFocusesTheFieldAndTakesTheFocusFromTheOther) {
    // a's box is 22 high in the middle of its 40: y 9 to 31.
    a->mouseDownAt({100, 3});
    EXPECT_FALSE(a->isFocused()) << "beside the box";
    // A press and release in the box give a the focus; the second press on the already focused
    // field starts no new editing, so "a begin" appears once.
    a->mouseDownAt({100, 20});
    a->mouseUpAt({100, 20});
    a->mouseDownAt({100, 20});
    EXPECT_TRUE(a->isFocused());
    EXPECT_EQ(ui::focusedTextField(*root), a.get());
    // A press on b takes the focus from a, and a's editing ends before b's begins, as the log's
    // order shows.
    b->mouseDownAt({5, 5});
    EXPECT_FALSE(a->isFocused());
    EXPECT_EQ(ui::focusedTextField(*root), b.get());
    EXPECT_EQ(log, (Log{"a begin", "a end", "b begin"}));
}

TEST_F(TextFieldPointerTest, TheCaretGoesToTheCharacterEdgeNearestThePress) {
    // The field's own style measures the text, so the expected caret edges match the ones the
    // field lays out.
    const platform::TextLayout layout(aText, a->style);
    // The text starts 4 points into the box.
    const auto pressAt = [&](double x) {
        a->mouseDownAt({4 + x, 20});
        return a->caret;
    };
    // A press left of the text puts the caret at 0; a press a little past an edge picks that edge,
    // the nearest one.
    EXPECT_EQ(pressAt(-3), std::optional<std::size_t>{0});
    EXPECT_EQ(pressAt(layout.caretX(1) + 0.2), std::optional<std::size_t>{1});
    // Caret indexes are byte offsets: é fills bytes 1 and 2, so its edges are 1 and 3, and a press
    // just before edge 3 lands on 3, never on 2.
    EXPECT_EQ(pressAt(layout.caretX(3) - 0.2), std::optional<std::size_t>{3}) << "never inside the é";
    // A press past the text's end leaves the caret as nullopt rather than an index.
    EXPECT_EQ(pressAt(layout.size().width + 50), std::nullopt) << "after the end";
}

TEST_F(TextFieldPointerTest, TypingIntoAFocusedFieldBeginsEditingOnce) {
    a->mouseDownAt({100, 20});
    // type replaces the bound text, ends editing and then commits, so the field loses its focus;
    // the earlier press gives the single "a begin".
    a->type("new");
    EXPECT_EQ(aText, "new");
    EXPECT_FALSE(a->isFocused());
    EXPECT_EQ(log, (Log{"a begin", "a end", "a commit"}));
}

// ---- Through a hosting view ----

TEST(HostedPointerTest, APressPassesThroughColoursPicturesAndHoverAreasToTheButton) {
    int actions = 0;
    // The button's label is wrapped in a hover area, a stack and a colour view; a press on any of
    // them must still reach the button.
    const auto button = std::make_shared<ui::Button>(
        ui::onHover(ui::vstack(ui::HorizontalAlignment::Center,
                               {ui::backgroundColor(ui::text("about"), ui::ColorView::kGreen)}),
                    [](bool) {}),
        [&] { ++actions; });
    const auto host =
        std::make_shared<ui::HostingView>(ui::backgroundColor(button, ui::ColorView::kSystemRed));
    host->frame = Rect{0, 0, 200, 100};
    host->layout();
    // platformViewFor finds the platform view built for a declarative view; its frame gives a
    // point in the button's middle.
    const Rect at = host->platformViewFor(*button)->frame;
    const Point middle{at.midX(), at.midY()};
    ui::PointerDelivery delivery;
    delivery.press(host, middle);
    // The drag goes far off the button, yet the release back in the middle still acts once.
    delivery.drag({0, 0});
    delivery.release(middle);
    EXPECT_EQ(actions, 1);
    // Beside the button the press reaches the hosting view, which does nothing with it.
    delivery.press(host, {1, 1});
    delivery.release({1, 1});
    EXPECT_EQ(actions, 1);
}

TEST(HostedPointerTest, AButtonThatLeftTheViewBeforeTheReleaseDoesNotAct) {
    int actions = 0;
    const auto button = std::make_shared<ui::Button>(ui::text("Go"), [&] { ++actions; });
    const auto host = std::make_shared<ui::HostingView>(button);
    host->frame = Rect{0, 0, 200, 100};
    host->layout();
    const Point middle{100, 50};
    ui::PointerDelivery delivery;
    delivery.press(host, middle);
    EXPECT_TRUE(delivery.isTracking());
    // Still alive, but no longer in the window's content.
    const auto kept = host->platformViewFor(*button);
    // With the root replaced, the tracked button is no longer in the window's content, so the
    // release does not act, and tracking still ends.
    host->setRootView(ui::text("gone"));
    delivery.release(middle);
    EXPECT_EQ(actions, 0);
    EXPECT_FALSE(delivery.isTracking());
}

TEST(HostedPointerTest, TheWheelOverAControlScrollsTheHostingViewAroundIt) {
    const auto button = std::make_shared<ui::Button>(ui::text("Go"), nullptr);
    // The spacer framed 300 high makes the content taller than the 200-high host, so the host has
    // room to scroll.
    const auto host = std::make_shared<ui::HostingView>(
        ui::vstack(ui::HorizontalAlignment::Center,
                   {button, ui::frame(ui::spacer(), ui::Frame::Limits{.width = 100.0, .height = 300.0})}));
    host->frame = Rect{0, 0, 100, 200};
    host->layout();
    const Rect at = host->platformViewFor(*button)->frame;
    // The wheel over the button scrolls the host by the full 40; the button does not keep the
    // wheel for itself.
    ui::PointerDelivery::scroll(host, {at.midX(), at.midY()}, 40);
    EXPECT_EQ(host->scrollOffset(), 40);
    // (5, 5) is inside the host but off the button, and the offset adds up to 70.
    ui::PointerDelivery::scroll(host, {5, 5}, 30);
    EXPECT_EQ(host->scrollOffset(), 70);
    // x 150 is outside the 100-wide host, so the scroll is ignored.
    ui::PointerDelivery::scroll(host, {150, 5}, 30);
    EXPECT_EQ(host->scrollOffset(), 70) << "beside the view";
}

}  // namespace
}  // namespace vantorel::testing
