#pragma once

#include <cstdint>
#include <memory>

#include "platform/desktop/system_info.h"

namespace platform {
class UserDefaults;
}

namespace vantorel {

class Display;

// The configuration store: tuning values, the saved user settings, and the run-time values
// one subsystem publishes for another. Never instantiated.
struct Static {
    Static() = delete;

    // Saved user settings, restored by Init.
    static double Sensivity;
    // The sensitivity a fresh installation starts with.
    static constexpr double DefaultSensivity = 10.0;
    static std::int64_t MaxApps;
    static bool EnableDockMouseSlowering;
    static bool DisableOnDockSide;
    static bool EnableRequiredAcceleration;

    // Run-time values, never saved.
    static bool ScreenRecordingUnauthorized;
    // The display the latest pointer poll found; it keeps that display alive until the
    // next poll that finds one replaces it.
    static std::shared_ptr<Display> mouseInDisplay;
    // The standard user-defaults store of the installed platform.
    static platform::UserDefaults& User();

    // Fixed tuning values.
    static constexpr double MouseHertz = 45.0;
    static constexpr double BackgroundUpdateSeconds_NewDisplay = 5.0;
    static constexpr double UpdateWallpaperEvery = 45.0;
    static constexpr double WaitBeforeStarting = 1.5707963267948966;
    static constexpr double OverscreenSize = 300.0;
    static constexpr double OverscreenAboveLimit = 5.0;
    static constexpr double DivideMaxSpeedBy = 2.0;
    static constexpr double CompensateAboveByCursor = 0.75;
    static constexpr double ChangeSpaceAfter = 0.75;
    static constexpr double CheckIfUpdateWindowScreenshotEvery = 0.5;
    static constexpr double UpdateWindowScreenshotAfter = 10.0;
    static constexpr std::int64_t WindowScreenshotAfterAttempts = 3;
    static constexpr std::int64_t MaximumWindowsSavedPerApp = 2;
    static constexpr std::int64_t ScreenRecorderHighPriority = 25;
    static constexpr double ResetCapturePreviewSceneEvery = 160.0;
    static constexpr double ClickMaximumDifference = 0.5;
    static constexpr bool GroupMiniPreviews = true;
    static constexpr double MenuBarPopupWidth = 300.0;

    // The open-at-login switch, kept only in the store under "OpenAtStartup". While no
    // Boolean is stored there, reading it saves true and registers the login item.
    static bool OpenAtStartup();
    // Saves the switch and registers or unregisters the login item accordingly.
    static void setOpenAtStartup(bool value);
    // Registers (launch) or unregisters the program with the system's login-item service;
    // does nothing on systems older than kLoginItemServiceSince. A refusal prints
    // kLoginItemFailedLine and changes nothing else.
    static void CheckOpenAtStartup(bool launch);
    static constexpr platform::OperatingSystemVersion kLoginItemServiceSince{13, 0, 0};
    static constexpr const char* kLoginItemFailedLine = "failed unregister from services";

    // Restores the five saved settings from the store; a missing value, or one that does
    // not convert exactly, leaves the member as it is. Nothing is written back.
    static void Init();
    // Shows the welcome panel unless it was shown before, and notes that it was.
    static void CheckForThankYou();

    // Puts every member back to its value at process start, as a freshly started program
    // has them (the simulated desktop's restart).
    static void resetForNewProcess();
};

}  // namespace vantorel
