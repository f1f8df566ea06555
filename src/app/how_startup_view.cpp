/*
 * Shows how to make the program open at login by hand, with an editable Terminal command built
 * from the login-item script. The constructor fills the addToLoginItems cell with terminalCommand.
 * body renders the instructions, a text field bound to that cell and a button. The button copies
 * the cell's current text, edited or not, to the pasteboard and opens Terminal through LoginItems.
 */
#include "src/app/how_startup_view.h"

#include "platform/desktop/pasteboard.h"
#include "platform/platform.h"
#include "platform/ui/button.h"
#include "platform/ui/color_view.h"
#include "platform/ui/modifiers.h"
#include "platform/ui/stack.h"
#include "platform/ui/style_modifiers.h"
#include "platform/ui/system_image.h"
#include "platform/ui/text_field.h"
#include "src/config/login_items.h"

namespace vantorel {

namespace ui = platform::ui;

namespace {
constexpr double kWidth = 700;
constexpr ui::RoundedRectangle kButtonCorners{{5, 5}, ui::RoundedCornerStyle::Circular};
}  // namespace

// The cell starts with the generated command; the user's edits replace it, and each new view
// starts from the generated command again.
HowStartupView::HowStartupView() : addToLoginItems(terminalCommand()) {}

// For a script S the result is the line: osascript -e 'S'.
std::string HowStartupView::terminalCommand() { return "osascript -e '" + LoginItems::AddToLogin() + "'"; }

ui::ViewRef HowStartupView::body() const {
    using ui::Edges::Bottom;
    using ui::Edges::Top;
    ui::ViewRef label =
        ui::hstack(ui::VerticalAlignment::Center, {ui::text(kCopyLabel), ui::systemImage("terminal")});
    label = ui::font(ui::foregroundColor(std::move(label), ui::ColorView::kBlack), ui::Font::Headline);
    // The button keeps a copy of the view; the copy shares the cell, so a click copies the text as
    // edited at that moment.
    const HowStartupView self = *this;
    ui::ViewRef copy = std::make_shared<ui::Button>(std::move(label), [self] { self.copyAndOpenTerminal(); });
    copy = ui::padding(
        ui::clipShape(ui::backgroundColor(std::move(copy), ui::ColorView::kGreen), kButtonCorners),
        ui::kDefaultPadding, Bottom);
    return ui::frame(
        ui::vstack(
            ui::HorizontalAlignment::Center,
            {ui::padding(
                 ui::font(ui::text("For executing Vantorel at startup go to System Settings > General > "
                                   "Login Items"),
                          ui::Font::Body),
                 ui::kDefaultPadding, Top),
             ui::padding(
                 ui::font(ui::text("And click to '+' selecting Vantorel in your Applications folder."),
                          ui::Font::Body),
                 ui::kDefaultPadding, Bottom),
             ui::font(ui::text("Or paste this script in your terminal:"), ui::Font::Headline),
             ui::font(std::make_shared<ui::TextField>(
                          kFieldPrompt, addToLoginItems.binding(), [](bool) {}, [] {}),
                      ui::Font::Footnote),
             copy}),
        ui::Frame::Limits{.width = kWidth});
}

void HowStartupView::copyAndOpenTerminal() const {
    // Without a pasteboard nothing is copied, but Terminal still opens.
    if (auto* pasteboard = platform::current().pasteboard) {
        // Cleared first so the field's text is the only thing on the pasteboard.
        pasteboard->clearContents();
        pasteboard->setString(addToLoginItems.get());
    }
    LoginItems::openTerminal();
}

}  // namespace vantorel
