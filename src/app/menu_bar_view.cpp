/*
 * Builds the menu-bar popup with the program's settings and links, and stores each change. make
 * returns null unless a display under the mouse is known, and seeds every state cell from Static
 * and from the stored per-display flags. body lays out the display settings, the sensitivity
 * slider, the max-apps stepper, the option toggles, the links, the quit button and, while the
 * recording permission is missing, a banner. Each change handler writes the new value to the
 * matching Static field or to the working display, and also to the user defaults.
 */
#include "src/app/menu_bar_view.h"

#include <cctype>

#include "platform/base/output.h"
#include "platform/desktop/application.h"
#include "platform/desktop/bundle.h"
#include "platform/desktop/cursors.h"
#include "platform/desktop/screen.h"
#include "platform/desktop/system_info.h"
#include "platform/desktop/user_defaults.h"
#include "platform/desktop/workspace.h"
#include "platform/platform.h"
#include "platform/ui/actions.h"
#include "platform/ui/button.h"
#include "platform/ui/color_view.h"
#include "platform/ui/group_box.h"
#include "platform/ui/hover.h"
#include "platform/ui/image_view.h"
#include "platform/ui/modifiers.h"
#include "platform/ui/slider.h"
#include "platform/ui/stack.h"
#include "platform/ui/stepper.h"
#include "platform/ui/style_modifiers.h"
#include "platform/ui/system_image.h"
#include "platform/ui/toggle.h"
#include "src/app/how_startup_view.h"
#include "src/config/keys.h"
#include "src/config/links.h"
#include "src/config/static.h"
#include "src/config/stored_value.h"
#include "src/engine/display.h"
#include "src/windowkit/quillon_panel.h"

namespace vantorel {

namespace ui = platform::ui;

namespace {

// Bounds handed to the slider and to the stepper below; the stepper moves by one.
constexpr double kSensivityMin = 1.0;
constexpr double kSensivityMax = 20.0;
constexpr std::int64_t kMaxAppsMin = 3;
constexpr std::int64_t kMaxAppsMax = 15;
constexpr ui::RoundedRectangle kButtonCorners{{5, 5}, ui::RoundedCornerStyle::Circular};
constexpr platform::Color kOpenAtLoginBlue{0.15, 0.15, 1.0, 1.0};
constexpr platform::Color kHelpGreen{0.15, 0.75, 0.3, 1.0};
constexpr platform::Color kReviewOrange{1.0, 0.4, 0.2, 1.0};

// A pictogram followed by its text.
ui::ViewRef label(const char* symbol, std::string text) {
    return ui::hstack(ui::VerticalAlignment::Center, {ui::systemImage(symbol), ui::text(std::move(text))});
}

// Reads a text entry from the running bundle's information; a missing key or a value that is not
// text gives an empty string. With short version 2.1 and build 45, make shows "v2.1 b45"; with
// neither entry it shows "v b".
std::string bundleText(const char* key) {
    const auto& info = platform::current().bundle->infoDictionary();
    const auto it = info.find(key);
    if (it == info.end() || !it->second.text()) return {};
    return *it->second.text();
}

// A button on a coloured ground with rounded corners, bordered.
ui::ViewRef colouredButton(ui::ViewRef label, double padding, platform::Color colour,
                           std::function<void()> action) {
    // The padding is applied to the label, inside the button, so the coloured ground and the
    // rounded clipping cover it as well.
    ui::ViewRef button =
        std::make_shared<ui::Button>(ui::padding(std::move(label), padding), std::move(action));
    button = ui::clipShape(ui::backgroundColor(std::move(button), colour), kButtonCorners);
    return ui::buttonStyle(std::move(button), ui::ButtonStyleKind::Bordered);
}

// An address is usable when it has a scheme (a letter, then letters, digits, "+", "-" or
// ".") before its ":" and holds no blanks or control characters.
bool isValidURL(const std::string& link) {
    const auto colon = link.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(link[0])))
        return false;
    // The loop starts at index 0 and checks the first character again; it already passed the
    // stricter isalpha test above.
    for (std::size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(link[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    // Every byte up to and including space (0x20), and DEL, rejects the link; bytes above 0x7f, as
    // in UTF-8 text, pass.
    for (const unsigned char c : link)
        if (c <= ' ' || c == 0x7f) return false;
    return true;
}

}  // namespace

std::shared_ptr<MenuBarView> MenuBarView::make() {
    // Without a display under the mouse there is nothing to configure, and callers get null.
    if (!Static::mouseInDisplay) return nullptr;
    auto view = std::shared_ptr<MenuBarView>(new MenuBarView());
    view->appVersion.set("v" + bundleText("CFBundleShortVersionString") + " b" +
                         bundleText("CFBundleVersion"));
    view->currentSensivity.set(Static::Sensivity);
    view->dockSlowering.set(Static::EnableDockMouseSlowering);
    view->requireAcceleration.set(Static::EnableRequiredAcceleration);
    view->maxApps.set(Static::MaxApps);
    view->disableDockSide.set(Static::DisableOnDockSide);
    view->launchAtStartup.set(Static::OpenAtStartup());
    view->isUnauthorized.set(Static::ScreenRecordingUnauthorized);
    view->workingDisplay = Static::mouseInDisplay;
    // The display's name is part of each per-display key; with no working display or screen the
    // name is empty.
    const std::string name = view->displayName();
    // Flags that were never stored default to not disabled and to every side enabled.
    view->thisDisplayDisable.set(
        readStoredBool(keys::perDisplay(keys::DisableDisplayPrefix, name)).value_or(false));
    view->thisDisplayEnableLeft.set(
        readStoredBool(keys::perDisplay(keys::DisplayEnableLeftPrefix, name)).value_or(true));
    view->thisDisplayEnableRight.set(
        readStoredBool(keys::perDisplay(keys::DisplayEnableRightPrefix, name)).value_or(true));
    view->thisDisplayEnableBottom.set(
        readStoredBool(keys::perDisplay(keys::DisplayEnableBottomPrefix, name)).value_or(true));
    return view;
}

// Lists all twelve cells body and its helpers read, so a write to any of them is tracked.
std::vector<std::shared_ptr<ui::StateCellBase>> MenuBarView::stateCells() const {
    return {currentSensivity.cell(),       dockSlowering.cell(),
            requireAcceleration.cell(),    maxApps.cell(),
            disableDockSide.cell(),        launchAtStartup.cell(),
            isUnauthorized.cell(),         appVersion.cell(),
            thisDisplayDisable.cell(),     thisDisplayEnableLeft.cell(),
            thisDisplayEnableRight.cell(), thisDisplayEnableBottom.cell()};
}

std::string MenuBarView::displayName() const {
    return workingDisplay && workingDisplay->screen ? workingDisplay->screen->localizedName() : std::string{};
}

// ---- Body ----

ui::ViewRef MenuBarView::displaySettings() const {
    // The change handlers run after this call returns, so they capture a copy. The copy keeps
    // workingDisplay and shares the cells.
    const MenuBarView self = *this;
    ui::ViewRef disable =
        std::make_shared<ui::Toggle>(label("lock", " Disable on this display"), thisDisplayDisable.binding());
    disable = ui::onChange<bool>(std::move(disable), thisDisplayDisable.get(),
                                 [self](const bool& v) { self.displayDisableChanged(v); });
    // Each side toggle gets an accessibility name because its visible label is empty or a blank.
    const auto side = [](const ui::State<bool>& cell, ui::ViewRef labelView, const char* name,
                         std::function<void(const bool&)> changed) {
        ui::ViewRef toggle = std::make_shared<ui::Toggle>(std::move(labelView), cell.binding());
        toggle = ui::accessibilityLabel(std::move(toggle), name);
        return ui::onChange<bool>(std::move(toggle), cell.get(), std::move(changed));
    };
    // The left and right toggles flank a cross symbol, and the bottom toggle sits on the next row,
    // in the same layout as the display's sides.
    ui::ViewRef sides =
        ui::hstack(ui::VerticalAlignment::Center,
                   {side(thisDisplayEnableLeft, ui::text(""), kLeftSideName,
                         [self](const bool& v) { self.leftSideChanged(v); }),
                    ui::hstack(ui::VerticalAlignment::Center,
                               {ui::text(" "), ui::systemImage("circle.grid.cross"), ui::text(" ")}),
                    side(thisDisplayEnableRight, ui::text(""), kRightSideName,
                         [self](const bool& v) { self.rightSideChanged(v); })});
    ui::ViewRef bottom =
        ui::hstack(ui::VerticalAlignment::Center,
                   {ui::text(""), side(thisDisplayEnableBottom, ui::text(" "), kBottomSideName,
                                       [self](const bool& v) { self.bottomSideChanged(v); })});
    ui::ViewRef content =
        ui::frame(ui::vstack(ui::HorizontalAlignment::Center,
                             {disable, ui::spacer(), ui::text("Enable sides:"), sides, bottom}),
                  ui::Frame::Limits{.width = Static::MenuBarPopupWidth - 10});
    return ui::groupBox(label("display", "Display settings (" + displayName() + ")"), std::move(content));
}

ui::ViewRef MenuBarView::linksRow() const {
    const MenuBarView self = *this;
    ui::ViewRef openAtLogin;
    // Systems at or after Static::kLoginItemServiceSince get a toggle bound to the login-item
    // setting. Older ones get a button that opens the manual instructions panel.
    if (platform::current().system->isAtLeast(Static::kLoginItemServiceSince)) {
        openAtLogin =
            std::make_shared<ui::Toggle>(label("autostartstop", " Open at login"), launchAtStartup.binding());
        openAtLogin = ui::onChange<bool>(std::move(openAtLogin), launchAtStartup.get(),
                                         [self](const bool& v) { self.launchAtStartupChanged(v); });
    } else {
        openAtLogin =
            colouredButton(label("autostartstop", " Open at login"), 22, kOpenAtLoginBlue, showStartupHelp);
    }
    ui::ViewRef links = ui::vstack(
        ui::HorizontalAlignment::Center,
        {openAtLogin, colouredButton(label("questionmark.circle.fill", " Help"), 50, kHelpGreen, openHelp),
         colouredButton(label("scribble.variable", " Review!"), 40, kReviewOrange, openReview)});
    ui::ViewRef about =
        ui::vstack(ui::HorizontalAlignment::Center,
                   {ui::frame(std::make_shared<ui::Image>(kAboutAsset),
                              ui::Frame::Limits{.width = 80.0, .height = 80.0}),
                    ui::text(kMaker),
                    ui::hstack(ui::VerticalAlignment::Center,
                               {ui::systemImage("info.circle"), ui::text(" "), ui::text(appVersion.get())})});
    // The whole about block is the button. Hovering it changes the cursor through aboutHover, and
    // clicking it opens the maker's site.
    ui::ViewRef aboutButton =
        std::make_shared<ui::Button>(ui::onHover(std::move(about), aboutHover), openHomePage);
    aboutButton = ui::buttonStyle(ui::frame(std::move(aboutButton), ui::Frame::Limits{.width = 100.0}),
                                  ui::ButtonStyleKind::Borderless);
    return ui::hstack(ui::VerticalAlignment::Center, {links, aboutButton});
}

ui::ViewRef MenuBarView::permissionBanner() {
    const auto footnote = [](const char* t) { return ui::font(ui::text(t), ui::Font::Footnote); };
    const ui::Frame::Limits wide{.width = Static::MenuBarPopupWidth};
    // Red part: what is missing and where to grant it. Green part: why the permission is needed.
    ui::ViewRef red =
        ui::vstack(ui::HorizontalAlignment::Center,
                   {ui::padding(ui::font(ui::text("No screen recording permission."), ui::Font::Caption),
                                ui::kDefaultPadding, ui::Edges::Top),
                    footnote("Open System Settings and go to Privacy & Security >"),
                    ui::padding(footnote("Screen Recording to grant permission."), ui::kDefaultPadding,
                                ui::Edges::Bottom)});
    ui::ViewRef green = ui::vstack(ui::HorizontalAlignment::Center,
                                   {ui::spacer(), footnote("Screen recording is necessary for creating the"),
                                    footnote("boundary break effect and saving apps' previews."),
                                    ui::padding(footnote("No screenshots will be saved anywhere."),
                                                ui::kDefaultPadding, ui::Edges::Bottom)});
    return ui::vstack(
        ui::HorizontalAlignment::Center,
        {ui::spacer(), ui::backgroundColor(ui::frame(std::move(red), wide), ui::ColorView::kSystemRed),
         ui::backgroundColor(ui::frame(std::move(green), wide), ui::ColorView::kSystemGreen)});
}

ui::ViewRef MenuBarView::body() const {
    const MenuBarView self = *this;
    ui::ViewRef slider =
        std::make_shared<ui::Slider>(label("speedometer", " Sensivity:"), currentSensivity.binding(),
                                     kSensivityMin, kSensivityMax, [self](bool) { self.sensivityEdited(); });
    ui::ViewRef stepperLabel = ui::hstack(ui::VerticalAlignment::Center,
                                          {ui::systemImage("door.garage.double.bay.closed"),
                                           ui::text(" Max apps: "), ui::text(std::to_string(maxApps.get()))});
    ui::ViewRef stepper =
        ui::padding(std::make_shared<ui::Stepper>(std::move(stepperLabel), maxApps.binding(), kMaxAppsMin,
                                                  kMaxAppsMax, 1, [self](bool) { self.maxAppsEdited(); }),
                    5);
    // The Static field is taken by reference and its address is captured, so the handler later
    // writes that field itself. The key is captured as a view of the keys constant.
    const auto option = [](const ui::State<bool>& cell, ui::ViewRef labelView, bool& member,
                           std::string_view key) {
        ui::ViewRef toggle = std::make_shared<ui::Toggle>(std::move(labelView), cell.binding());
        bool* target = &member;
        return ui::onChange<bool>(std::move(toggle), cell.get(),
                                  [target, key](const bool& v) { storeBoolSetting(*target, key, v); });
    };
    ui::ViewRef options = ui::padding(
        ui::vstack(ui::HorizontalAlignment::Leading,
                   {option(dockSlowering, label("tortoise", " Dock mouse slowing"),
                           Static::EnableDockMouseSlowering, keys::EnableDockMouseSlowering),
                    option(disableDockSide,
                           ui::hstack(ui::VerticalAlignment::Center,
                                      {ui::text(" "), ui::systemImage("dock.rectangle"),
                                       ui::text("  Disable on dock side")}),
                           Static::DisableOnDockSide, keys::DisableOnDockSide),
                    option(requireAcceleration, label("hare", " Require acceleration"),
                           Static::EnableRequiredAcceleration, keys::EnableRequiredAcceleration)}),
        5);
    ui::ViewRef quitButton = std::make_shared<ui::Button>(ui::padding(ui::text("Quit"), 20), quit);
    quitButton = ui::buttonStyle(
        ui::clipShape(ui::backgroundColor(std::move(quitButton), ui::ColorView::kSystemRed), kButtonCorners),
        ui::ButtonStyleKind::Bordered);
    ui::ViewRef quitStack = ui::vstack(
        ui::HorizontalAlignment::Center,
        {ui::spacer(20), ui::padding(std::move(quitButton), ui::kDefaultPadding, ui::Edges::Bottom)});
    // The banner is included only if isUnauthorized was true when body ran. A change to that cell
    // triggers a new render, which updates it.
    return ui::frame(ui::vstack(ui::HorizontalAlignment::Center,
                                {displaySettings(), ui::spacer(20), slider, ui::spacer(),
                                 ui::vstack(ui::HorizontalAlignment::Center, {stepper}), options, linksRow(),
                                 quitStack, isUnauthorized.get() ? permissionBanner() : nullptr}),
                     ui::Frame::Limits{.width = Static::MenuBarPopupWidth});
}

// ---- Handlers ----

void MenuBarView::displayDisableChanged(bool value) const {
    // Without a working display the change is neither applied nor stored.
    if (!workingDisplay) return;
    workingDisplay->disable = value;
    // The key is the prefix joined with the display name, the same key make reads back at the next
    // opening.
    Static::User().setBool(keys::perDisplay(keys::DisableDisplayPrefix, displayName()), value);
}

void MenuBarView::saveSide(std::size_t entry, std::string_view prefix, bool value) const {
    if (!workingDisplay) return;
    // Entries 0, 1 and 2 of activateSide stand for left, right and bottom, as the three handlers
    // below pass them.
    workingDisplay->activateSide[entry] = value;
    Static::User().setBool(keys::perDisplay(prefix, displayName()), value);
}

void MenuBarView::leftSideChanged(bool value) const { saveSide(0, keys::DisplayEnableLeftPrefix, value); }
void MenuBarView::rightSideChanged(bool value) const { saveSide(1, keys::DisplayEnableRightPrefix, value); }
void MenuBarView::bottomSideChanged(bool value) const { saveSide(2, keys::DisplayEnableBottomPrefix, value); }

void MenuBarView::sensivityEdited() const {
    platform::printLine(kSensivityChangedLine);
    // The slider's value becomes the global first, then that same value is saved as a double under
    // keys::Sensivity.
    Static::Sensivity = currentSensivity.get();
    Static::User().setDouble(std::string(keys::Sensivity), Static::Sensivity);
}

void MenuBarView::maxAppsEdited() const {
    // The global is set first, then saved as an integer, so the engine and the next launch get the
    // same count.
    Static::MaxApps = maxApps.get();
    Static::User().setInteger(std::string(keys::MaxApps), Static::MaxApps);
}

// Static so the option lambdas in body can call it without a view; it sets the field, then saves
// the same value under the key.
void MenuBarView::storeBoolSetting(bool& member, std::string_view key, bool value) {
    member = value;
    Static::User().setBool(std::string(key), member);
}

// Static::setOpenAtStartup applies the login-item change; the toggle's cell already holds the new
// value.
void MenuBarView::launchAtStartupChanged(bool value) const { Static::setOpenAtStartup(value); }

void MenuBarView::showStartupHelp() {
    // Each call makes a new panel with a fresh HowStartupView, so its command starts from the
    // generated one.
    const auto panel = QuillonPanel<HowStartupView>::make(std::make_shared<HowStartupView>());
    // The application is activated before the panel is ordered front and made key, so the panel's
    // field can take typing.
    platform::current().application->activate(true);
    panel->orderFront();
    panel->makeKeyWindow();
}

// False without a workspace or for an address isValidURL rejects; otherwise the result is whatever
// the workspace's openURL reports.
bool MenuBarView::openLink(const std::string& link) {
    auto* workspace = platform::current().workspace;
    if (!workspace || !isValidURL(link)) return false;
    return workspace->openURL(link);
}

bool MenuBarView::openInBrowser(const std::string& link) {
    const bool opened = openLink(link);
    // The line is printed only when opening succeeded.
    if (opened) platform::printLine(kBrowserOpenedLine);
    return opened;
}

void MenuBarView::openHelp() { openInBrowser(links::kHelpSite); }

// The parts are joined with no separators. The store site, path and query must carry their own
// slashes and marks around the numeric identifier.
std::string MenuBarView::reviewLink() {
    return std::string(links::kStoreSite) + links::kStoreAppPath + std::to_string(links::kStoreIdentifier) +
           links::kWriteReviewQuery;
}

// Unlike help and the home page, the review link opens without printing the browser line.
void MenuBarView::openReview() { openLink(reviewLink()); }

void MenuBarView::openHomePage() { openInBrowser(links::kMakerSite); }

// The cursor is pushed on entry and popped on exit, so the stack stays balanced as long as each
// entry is followed by one exit; without a cursor service nothing happens.
void MenuBarView::aboutHover(bool inside) {
    auto* cursors = platform::current().cursors;
    if (!cursors) return;
    if (inside)
        cursors->push(platform::Cursors::Kind::PointingHand);
    else
        cursors->pop();
}

// Ends the program through the application.
void MenuBarView::quit() { platform::current().application->terminate(); }

}  // namespace vantorel
