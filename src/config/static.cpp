/*
 * Defines the saved settings with their built-in values and the two ways they change: Init
 * overwrites each member whose stored value converts, and resetForNewProcess writes the built-in
 * values back. Both the static initializers and the reset read the builtin namespace, so a changed
 * default needs editing there only.
 */
#include "src/config/static.h"

#include <cmath>

#include "platform/platform.h"
#include "src/config/keys.h"
#include "src/config/stored_value.h"

namespace vantorel {

namespace builtin {
constexpr double Sensivity = Static::DefaultSensivity;
constexpr std::int64_t MaxApps = 4;
constexpr bool EnableDockMouseSlowering = false;
constexpr bool DisableOnDockSide = false;
constexpr bool EnableRequiredAcceleration = true;
}  // namespace builtin

double Static::Sensivity = builtin::Sensivity;
std::int64_t Static::MaxApps = builtin::MaxApps;
bool Static::EnableDockMouseSlowering = builtin::EnableDockMouseSlowering;
bool Static::DisableOnDockSide = builtin::DisableOnDockSide;
bool Static::EnableRequiredAcceleration = builtin::EnableRequiredAcceleration;
bool Static::ScreenRecordingUnauthorized = false;
std::shared_ptr<Display> Static::mouseInDisplay;

// Dereferences the platform's store without a check, so every caller needs a platform with a
// user-defaults store installed.
platform::UserDefaults& Static::User() { return *platform::current().userDefaults; }

namespace {
template <class T>
void restore(T& member, const std::optional<T>& stored) {
    // A failed read leaves the member at its built-in value, or at whatever an earlier Init
    // restored.
    if (stored) member = *stored;
}
}  // namespace

void Static::Init() {
    // A sensitivity that is not a finite number would turn every smoothed pointer value into
    // one as well; such a stored value is not restored.
    auto sensivity = readStoredDouble(keys::Sensivity);
    if (sensivity && !std::isfinite(*sensivity)) sensivity.reset();
    restore(Sensivity, sensivity);
    restore(EnableDockMouseSlowering, readStoredBool(keys::EnableDockMouseSlowering));
    restore(MaxApps, readStoredInteger(keys::MaxApps));
    restore(EnableRequiredAcceleration, readStoredBool(keys::EnableRequiredAcceleration));
    restore(DisableOnDockSide, readStoredBool(keys::DisableOnDockSide));
}

// Mirrors the static initializers, run-time values included; dropping mouseInDisplay also releases
// the display it kept alive.
void Static::resetForNewProcess() {
    Sensivity = builtin::Sensivity;
    MaxApps = builtin::MaxApps;
    EnableDockMouseSlowering = builtin::EnableDockMouseSlowering;
    DisableOnDockSide = builtin::DisableOnDockSide;
    EnableRequiredAcceleration = builtin::EnableRequiredAcceleration;
    ScreenRecordingUnauthorized = false;
    mouseInDisplay.reset();
}

}  // namespace vantorel
