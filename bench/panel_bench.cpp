// A panel drawn once: a settings-like tree of texts, symbols and controls laid out and
// painted at 2 pixels a point, as a window is drawn after every change; and one card label
// set by the text stack.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/imaging/bitmap_context.h"
#include "platform/scenegraph/font.h"
#include "platform/scenegraph/text.h"
#include "platform/ui/button.h"
#include "platform/ui/color_view.h"
#include "platform/ui/group_box.h"
#include "platform/ui/hosting_view.h"
#include "platform/ui/modifiers.h"
#include "platform/ui/slider.h"
#include "platform/ui/stack.h"
#include "platform/ui/state.h"
#include "platform/ui/system_image.h"
#include "platform/ui/toggle.h"

namespace {

namespace ui = platform::ui;

// Builds a column 300 points wide: a group box with a symbol-and-text heading, a slider bound to
// amount over 1 to 20, three toggles, and a red Quit button with rounded corners.
ui::ViewRef settingsLikeTree(const ui::State<bool>& on, const ui::State<double>& amount) {
    // Symbol and text side by side, centred vertically; the group box, the slider and each toggle
    // get their label from this.
    const auto label = [](const char* symbol, const char* text) {
        return ui::hstack(ui::VerticalAlignment::Center, {ui::systemImage(symbol), ui::text(text)});
    };
    std::vector<ui::ViewRef> rows;
    // All three toggles bind to the same on state, so each one shows the same value.
    for (const char* t : {" Dock mouse slowing", " Disable on dock side", " Require acceleration"})
        rows.push_back(std::make_shared<ui::Toggle>(label("tortoise", t), on.binding()));
    ui::ViewRef quit = std::make_shared<ui::Button>(ui::padding(ui::text("Quit"), 20), nullptr);
    // The colour goes on first and is then clipped, so the red fill gets the 5-point rounded
    // corners and not only the button.
    quit = ui::clipShape(ui::backgroundColor(std::move(quit), ui::ColorView::kSystemRed),
                         ui::RoundedRectangle{{5, 5}});
    return ui::frame(
        ui::vstack(ui::HorizontalAlignment::Center,
                   {ui::groupBox(label("display", "Display settings (Built-in Retina Display)"),
                                 ui::vstack(ui::HorizontalAlignment::Center, {ui::text("Enable sides:")})),
                    std::make_shared<ui::Slider>(label("speedometer", " Sensivity:"), amount.binding(), 1.0,
                                                 20.0, nullptr),
                    ui::vstack(ui::HorizontalAlignment::Leading, rows), quit}),
        ui::Frame::Limits{.width = 300.0});
}

void BM_PanelLayoutAndDraw(benchmark::State& state) {
    ui::State<bool> on{true};
    ui::State<double> amount{10};
    for (auto _ : state) {
        // The tree is built again on each iteration, so the measured time covers making the views
        // as well as laying them out and drawing them.
        ui::HostingView host(settingsLikeTree(on, amount));
        host.frame = platform::Rect{0, 0, 320, 400};
        host.layout();
        // 640 x 800 pixels is the 320 x 400-point frame at the scale of 2 passed to draw.
        auto context = platform::BitmapContext::create(640, 800);
        host.draw(*context, platform::Rect{0, 0, 640, 800}, 2);
        // Using the pixel data keeps the drawing from being treated as unused work.
        benchmark::DoNotOptimize(context->data());
    }
}
BENCHMARK(BM_PanelLayoutAndDraw)->Unit(benchmark::kMillisecond);

void BM_CardLabelCoverage(benchmark::State& state) {
    const auto font = platform::Font::named("Arial", 1);
    // Without a font that answers the name, the benchmark reports an error instead of timing
    // nothing.
    if (!font) {
        state.SkipWithError("no font answers Arial");
        return;
    }
    for (auto _ : state) {
        // The label is made anew each time, so setting the two lines of text is part of the cost,
        // not only the coverage.
        const platform::Text label("Safari: Start Page - Apple \nDeveloper Documentation", font, 0.001);
        benchmark::DoNotOptimize(label.coverage(64));
    }
}
BENCHMARK(BM_CardLabelCoverage)->Unit(benchmark::kMillisecond);

}  // namespace
