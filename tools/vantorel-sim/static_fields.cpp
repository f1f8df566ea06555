/*
 * Keeps one table that pairs each listed member of Static with a function that reads and formats
 * its current value. The macro names a member once, and that one name gives both the table key,
 * through stringizing, and the read expression. The show overloads pick the text form from the
 * member's type. findStaticField searches this table, while savedSettingNames keeps its own list
 * of names for the default dump.
 */
#include "tools/vantorel-sim/static_fields.h"

#include <cstdint>
#include <string>

#include "platform/base/value.h"
#include "src/config/static.h"

namespace vantorel::sim {

namespace {
// Overload resolution on the member's type picks one of these three text forms.
std::string show(double v) { return platform::formatNumber(v); }
std::string show(std::int64_t v) { return std::to_string(v); }
std::string show(bool v) { return v ? "true" : "false"; }
}  // namespace

// The table is built on the first call, but each lambda reads Static only when called, so a dump
// shows the values current at dump time.
const std::vector<StaticField>& staticFields() {
    // clang-format off
#define VANTOREL_STATIC_FIELD(member) StaticField{#member, [] { return show(Static::member); }}
    // clang-format on
    static const std::vector<StaticField> fields = {
        // Saved settings.
        VANTOREL_STATIC_FIELD(Sensivity),
        VANTOREL_STATIC_FIELD(MaxApps),
        VANTOREL_STATIC_FIELD(EnableDockMouseSlowering),
        VANTOREL_STATIC_FIELD(DisableOnDockSide),
        VANTOREL_STATIC_FIELD(EnableRequiredAcceleration),
        // Run-time values.
        VANTOREL_STATIC_FIELD(ScreenRecordingUnauthorized),
        // Tuning values.
        VANTOREL_STATIC_FIELD(MouseHertz),
        VANTOREL_STATIC_FIELD(BackgroundUpdateSeconds_NewDisplay),
        VANTOREL_STATIC_FIELD(UpdateWallpaperEvery),
        VANTOREL_STATIC_FIELD(WaitBeforeStarting),
        VANTOREL_STATIC_FIELD(OverscreenSize),
        VANTOREL_STATIC_FIELD(OverscreenAboveLimit),
        VANTOREL_STATIC_FIELD(DivideMaxSpeedBy),
        VANTOREL_STATIC_FIELD(CompensateAboveByCursor),
        VANTOREL_STATIC_FIELD(ChangeSpaceAfter),
        VANTOREL_STATIC_FIELD(CheckIfUpdateWindowScreenshotEvery),
        VANTOREL_STATIC_FIELD(UpdateWindowScreenshotAfter),
        VANTOREL_STATIC_FIELD(WindowScreenshotAfterAttempts),
        VANTOREL_STATIC_FIELD(MaximumWindowsSavedPerApp),
        VANTOREL_STATIC_FIELD(ScreenRecorderHighPriority),
        VANTOREL_STATIC_FIELD(ResetCapturePreviewSceneEvery),
        VANTOREL_STATIC_FIELD(ClickMaximumDifference),
        VANTOREL_STATIC_FIELD(GroupMiniPreviews),
        VANTOREL_STATIC_FIELD(MenuBarPopupWidth),
    };
#undef VANTOREL_STATIC_FIELD
    return fields;
}

// A linear, case-sensitive search; nullptr when no entry has that name.
const StaticField* findStaticField(std::string_view name) {
    for (const auto& f : staticFields())
        if (f.name == name) return &f;
    return nullptr;
}

// These names are spelled here apart from the table; a lookup by one of them finds its field only
// while the two spellings agree.
const std::vector<std::string>& savedSettingNames() {
    static const std::vector<std::string> names = {"Sensivity", "MaxApps", "EnableDockMouseSlowering",
                                                   "DisableOnDockSide", "EnableRequiredAcceleration"};
    return names;
}

}  // namespace vantorel::sim
