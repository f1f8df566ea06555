/*
 * Tests that a hosting view re-renders a composed root only from the main loop after its state
 * changes. They also check that it runs change and appear actions after the render that saw them,
 * keeps a representable's platform view across renders, and lays out, sizes and scrolls a vertical
 * stack. Root reads a counter cell in body() and reports it through stateCells(), and the host
 * watches that cell. Probe counts the platform views made through a shared int. Each test builds a
 * host, drives it by setting the counter and running the loop until idle, then checks counts, the
 * action log or frames.
 */
#include "platform/ui/hosting_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/imaging/bitmap_context.h"
#include "platform/ui/actions.h"
#include "platform/ui/composed_view.h"
#include "platform/ui/modifiers.h"
#include "platform/ui/stack.h"
#include "platform/ui/state.h"
#include "platform/ui/style_modifiers.h"
#include "tests/support/two_screen_desktop.h"

namespace vantorel::testing {
namespace {

namespace ui = platform::ui;

// A representable whose platform views are counted.
class Probe final : public ui::ViewRepresentable {
public:
    explicit Probe(int* made) : made_(made) {}
    ui::PlatformViewRef makeView(const ui::RepresentableContext&) const override {
        // Counts through the pointer so a test can see whether the host made a second platform
        // view for the same place.
        ++*made_;
        return std::make_shared<ui::PlatformView>();
    }
    void updateView(ui::PlatformView&, const ui::RepresentableContext&) const override {}

private:
    int* made_;
};

// A root with a counter cell: an optional text before a probe, a change action on the
// counter and an appear action on the optional text.
class Root final : public ui::ComposedView {
public:
    Root(ui::State<int> counter, std::vector<std::string>* log, int* made)
        : counter(std::move(counter)), log(log), made(made) {}
    ui::ViewRef body() const override {
        // Counted through a shared int, so every copy of Root bumps one count and the test can
        // read how often the host asked for the body.
        ++*bodies;
        ui::ViewRef optional;
        // Only odd values include the text, so going from 3 to 4 to 5 removes the sibling, adds it
        // back and fires its appear action again.
        if (counter.get() % 2 == 1)
            optional =
                ui::onAppear(std::make_shared<ui::Text>("odd"), [log = log] { log->push_back("appear"); });
        ui::ViewRef probe = std::make_shared<Probe>(made);
        probe = ui::onChange<int>(std::move(probe), counter.get(), [log = log](const int& v) {
            log->push_back("change " + std::to_string(v));
        });
        // On even values the first slot is left null, and the probe stays second in the list
        // either way.
        return ui::vstack(ui::HorizontalAlignment::Center, {optional, probe});
    }
    // The fixture sets its own copy of the State and root still re-renders, so both copies refer
    // to the one cell the host watches.
    std::vector<std::shared_ptr<ui::StateCellBase>> stateCells() const override { return {counter.cell()}; }

    ui::State<int> counter;
    std::vector<std::string>* log;
    int* made;
    std::shared_ptr<int> bodies = std::make_shared<int>(0);
};

class HostingViewTest : public TwoScreenDesktop {
protected:
    ui::State<int> counter{0};
    std::vector<std::string> log;
    int made = 0;
    std::shared_ptr<Root> root = std::make_shared<Root>(counter, &log, &made);
};

TEST_F(HostingViewTest, AWriteQueuesOneRenderThatAsksForTheBodyAnew) {
    const auto host = std::make_shared<ui::HostingView>(root);
    // Building the host asks for the body once, before any write.
    EXPECT_EQ(*root->bodies, 1);
    counter.set(2);
    counter.set(4);
    EXPECT_EQ(*root->bodies, 1) << "the render waits for the main loop";
    loop().runUntilIdle();
    EXPECT_EQ(*root->bodies, 2) << "writes before the render share it";
    counter.set(4);
    loop().runUntilIdle();
    EXPECT_EQ(*root->bodies, 2) << "writing the value it holds changes nothing";
}

TEST_F(HostingViewTest, ChangeAndAppearActionsRunAfterTheRenderThatSawThem) {
    const auto host = std::make_shared<ui::HostingView>(root);
    EXPECT_TRUE(log.empty()) << "the first render only notes the value";
    counter.set(1);
    loop().runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"appear", "change 1"})) << "in tree order";
    counter.set(3);
    loop().runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"appear", "change 1", "change 3"}))
        << "still shown: no new appear";
    counter.set(4);
    loop().runUntilIdle();
    counter.set(5);
    loop().runUntilIdle();
    EXPECT_EQ(log,
              (std::vector<std::string>{"appear", "change 1", "change 3", "change 4", "appear", "change 5"}));
}

TEST_F(HostingViewTest, AViewKeepsItsPlatformViewWhileAnOptionalSiblingComesAndGoes) {
    const auto host = std::make_shared<ui::HostingView>(root);
    for (int v : {1, 2, 3}) {
        counter.set(v);
        loop().runUntilIdle();
    }
    // Three renders add the text, remove it and add it again, yet only one probe view was ever
    // made.
    EXPECT_EQ(made, 1);
    // The text shown at 3 adds no subview; only the probe's platform view is one.
    EXPECT_EQ(host->subviews().size(), 1u);
    host->setRootView(std::make_shared<ui::Text>("other"));
    EXPECT_TRUE(host->subviews().empty()) << "the views of places that are gone are removed";
}

// The size a view asks for on its own.
platform::Size fitting(ui::ViewRef view) { return ui::HostingView(std::move(view)).fittingSize(); }

TEST_F(HostingViewTest, GrowingChildrenShareWhatTheFixedOnesLeaveTheLeastFlexibleFirst) {
    int probes = 0;
    const auto first = std::make_shared<Probe>(&probes);
    const auto second = std::make_shared<Probe>(&probes);
    const auto host = std::make_shared<ui::HostingView>(
        ui::vstack(ui::HorizontalAlignment::Center,
                   {std::make_shared<ui::Text>("title"), ui::padding(first, 10),
                    ui::frame(second, ui::Frame::Limits{.width = 100.0, .maxHeight = 50.0})}));
    host->frame = platform::Rect{0, 0, 400, 316};
    host->layout();
    // The title keeps its line at the top; the frame grows to its largest height, 50, and the
    // padded view takes the rest, 8 points of spacing between neighbours.
    const double title = fitting(std::make_shared<ui::Text>("title")).height;
    const double rest = 316 - title - 8 - 8 - 50;
    // Origin is bottom left. The framed view, capped at 50 high, sits at y 0, centred at (400 -
    // 100) / 2 = 150. The padded view starts 8 above it plus 10 of padding, at 68, and is 400 - 20
    // = 380 wide.
    EXPECT_EQ(host->platformViewFor(*first)->frame, (platform::Rect{10, 50 + 8 + 10, 380, rest - 20}));
    EXPECT_EQ(host->platformViewFor(*second)->frame, (platform::Rect{150, 0, 100, 50}));
}

TEST_F(HostingViewTest, TheFittingSizeComesFromTheSizedViews) {
    int probes = 0;
    const auto text = std::make_shared<ui::Text>("abc");
    const platform::Size line = fitting(text);
    EXPECT_GT(line.width, 10);
    EXPECT_GT(line.height, 10);
    const auto sized = std::make_shared<ui::HostingView>(
        ui::vstack(ui::HorizontalAlignment::Center,
                   {text, ui::padding(ui::frame(std::make_shared<Probe>(&probes),
                                                ui::Frame::Limits{.width = 100.0, .height = 50.0}),
                                      10)}));
    // Width is the wider of the text and the padded frame, 100 + 2 * 10 = 120. Height is the line,
    // 8 of spacing, then 50 + 2 * 10 = 70.
    EXPECT_EQ(sized->fittingSize(), (platform::Size{120, line.height + 8 + 70}));
    const auto unsized = std::make_shared<ui::HostingView>(ui::padding(std::make_shared<Probe>(&probes), 10));
    EXPECT_EQ(unsized->fittingSize(), (platform::Size{0, 0}))
        << "padding around nothing sized asks for nothing";
}

TEST_F(HostingViewTest, AContentTallerThanTheBoundsStandsAtTheTopAndScrolls) {
    int probes = 0;
    const auto bottom = std::make_shared<Probe>(&probes);
    const auto host = std::make_shared<ui::HostingView>(
        ui::vstack(ui::HorizontalAlignment::Center,
                   {ui::frame(ui::spacer(), ui::Frame::Limits{.width = 100.0, .height = 300.0}),
                    ui::frame(bottom, ui::Frame::Limits{.width = 100.0, .height = 50.0})}));
    host->frame = platform::Rect{0, 0, 100, 200};
    host->layout();
    // The content is 300 + 8 + 50 = 358 high in bounds of 200, so it can scroll by 158.
    EXPECT_EQ(host->maximumScrollOffset(), 300 + 8 + 50 - 200);
    // Below the bounds until scrolled into view.
    EXPECT_EQ(host->platformViewFor(*bottom)->frame, (platform::Rect{0, -158, 100, 50}));
    // Scrolling by 100 moves the frame up by 100: y goes from -158 to -58.
    host->scrollWheel(100);
    EXPECT_EQ(host->platformViewFor(*bottom)->frame, (platform::Rect{0, -58, 100, 50}));
    // The offset is clamped to 0 through 158: 1000 stops at 158 with the bottom view at y 0, and
    // -1000 goes back to 0.
    host->scrollWheel(1000);
    EXPECT_EQ(host->scrollOffset(), 158) << "no further than the end";
    EXPECT_EQ(host->platformViewFor(*bottom)->frame, (platform::Rect{0, 0, 100, 50}));
    host->scrollWheel(-1000);
    EXPECT_EQ(host->scrollOffset(), 0);
}

}  // namespace
}  // namespace vantorel::testing
