/*
 * Builds and refreshes window records. make creates a record and fills it from a window-list
 * entry, or otherwise takes the application's title. makeIconCard builds the fake card with a
 * half-black square preview and a matching rectangle. updateDict copies the names out of an entry
 * and pushes the owner name up to the owning application.
 */
#include "src/windowmodel/app_window.h"

#include "src/config/general_funcs.h"
#include "src/windowmodel/window_entry.h"

namespace vantorel {

Display::AppWindowsWindow::AppWindowsWindow(const std::shared_ptr<AppWindows>& owner, std::int64_t number)
    : app(owner), id(number) {}

std::shared_ptr<Display::AppWindowsWindow> Display::AppWindowsWindow::make(
    const std::shared_ptr<AppWindows>& app, std::int64_t id,
    const std::optional<platform::Dictionary>& winDict) {
    auto window = std::make_shared<AppWindowsWindow>(app, id);
    // Without an entry, winTitle stays empty and winDict stays unset.
    if (winDict)
        window->updateDict(*winDict);
    else
        window->appTitle = app->title;
    return window;
}

std::shared_ptr<Display::AppWindowsWindow> Display::AppWindowsWindow::makeIconCard(
    const std::shared_ptr<AppWindows>& app) {
    auto card = make(app, kIconCardId, std::nullopt);
    // isFakeWin makes avgLight return a fixed 0.5 instead of reading avgPixel.
    card->isFakeWin = true;
    card->lastPreview = GeneralFuncs::HalfBlackImage(kIconCardSide, kIconCardSide);
    card->lastRect = platform::Rect{0, 0, kIconCardSide, kIconCardSide};
    return card;
}

void Display::AppWindowsWindow::updateDict(const platform::Dictionary& entry) {
    winDict = entry;
    if (auto owner = textValue(entry, window_keys::kOwnerName)) {
        appTitle = std::move(*owner);
        // app is weak; once the application is gone, only this record's title changes.
        if (const auto application = app.lock()) application->title = appTitle;
    }
    // An entry without a text name sets winTitle to "" rather than keeping the previous title.
    winTitle = textValue(entry, window_keys::kName).value_or("");
}

double Display::AppWindowsWindow::avgLight() const {
    if (isFakeWin) return 0.5;
    // Plain mean of the channels, for example (0.2 + 0.4 + 0.6) / 3 = 0.4.
    return (avgPixel.red + avgPixel.green + avgPixel.blue) / 3;
}

}  // namespace vantorel
