#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/composed_view.h"
#include "platform/ui/state.h"

namespace vantorel {

class Display;

// The settings popup's content: the switches of the display the pointer was last on, the
// saved settings, the open-at-login switch, the help, review and home-page links, the
// version, Quit, and the missing-permission notice. Every cell is filled once, when the
// view is made; every handler writes its change through to Static or to the display and
// saves it at once.
class MenuBarView final : public platform::ui::ComposedView {
public:
    static constexpr const char* kSensivityChangedLine = "sensivity changed";
    static constexpr const char* kBrowserOpenedLine = "default browser was successfully opened";
    static constexpr const char* kAboutAsset = "vtr_1024";
    static constexpr const char* kMaker = "by Pellworth Forge";
    // The names the three edge switches are known by; they show no label of their own.
    static constexpr const char* kLeftSideName = "Left side";
    static constexpr const char* kRightSideName = "Right side";
    static constexpr const char* kBottomSideName = "Bottom side";

    // Null while no pointer poll has found a display; then nothing is read or saved.
    static std::shared_ptr<MenuBarView> make();

    platform::ui::ViewRef body() const override;
    std::vector<std::shared_ptr<platform::ui::StateCellBase>> stateCells() const override;

    // ---- Handlers ----
    void displayDisableChanged(bool value) const;
    void leftSideChanged(bool value) const;
    void rightSideChanged(bool value) const;
    void bottomSideChanged(bool value) const;
    // Runs when editing begins and again when it ends.
    void sensivityEdited() const;
    void maxAppsEdited() const;
    static void storeBoolSetting(bool& member, std::string_view key, bool value);
    void launchAtStartupChanged(bool value) const;
    static void showStartupHelp();
    // Opens an address in the default browser and says so; true when it was opened.
    static bool openInBrowser(const std::string& link);
    static void openHelp();
    static void openReview();
    static void openHomePage();
    static void aboutHover(bool inside);
    static void quit();

    // The review page's address.
    static std::string reviewLink();

    // ---- Cells, filled when the view is made ----
    platform::ui::State<double> currentSensivity;
    platform::ui::State<bool> dockSlowering;
    platform::ui::State<bool> requireAcceleration;
    platform::ui::State<std::int64_t> maxApps;
    platform::ui::State<bool> disableDockSide;
    platform::ui::State<bool> launchAtStartup;
    platform::ui::State<bool> isUnauthorized;
    platform::ui::State<std::string> appVersion;
    platform::ui::State<bool> thisDisplayDisable;
    platform::ui::State<bool> thisDisplayEnableLeft;
    platform::ui::State<bool> thisDisplayEnableRight;
    platform::ui::State<bool> thisDisplayEnableBottom;
    std::shared_ptr<Display> workingDisplay;

private:
    MenuBarView() = default;
    // Opens a valid address with the workspace, quietly; true when it was opened.
    static bool openLink(const std::string& link);
    // The working display's screen name, read now.
    std::string displayName() const;
    void saveSide(std::size_t entry, std::string_view prefix, bool value) const;
    platform::ui::ViewRef displaySettings() const;
    platform::ui::ViewRef linksRow() const;
    static platform::ui::ViewRef permissionBanner();
};

}  // namespace vantorel
