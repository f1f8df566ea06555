#include <string>

#include "platform/base/output.h"
#include "platform/desktop/login_item_service.h"
#include "platform/desktop/system_info.h"
#include "platform/desktop/user_defaults.h"
#include "platform/platform.h"
#include "src/config/keys.h"
#include "src/config/static.h"
#include "src/config/stored_value.h"

namespace vantorel {

bool Static::OpenAtStartup() {
    if (const auto stored = readStoredBool(keys::OpenAtStartup)) return *stored;
    // Never saved (or saved as something else): opening at login is the default, and the
    // system is asked for it right away.
    User().setBool(std::string(keys::OpenAtStartup), true);
    CheckOpenAtStartup(true);
    return true;
}

void Static::setOpenAtStartup(bool value) {
    User().setBool(std::string(keys::OpenAtStartup), value);
    CheckOpenAtStartup(value);
}

void Static::CheckOpenAtStartup(bool launch) {
    const auto& services = platform::current();
    if (!services.system || !services.system->isAtLeast(kLoginItemServiceSince)) return;
    if (!services.loginItems) return;
    std::string error;
    const bool ok =
        launch ? services.loginItems->registerApp(&error) : services.loginItems->unregisterApp(&error);
    if (!ok) platform::printLine(kLoginItemFailedLine);
}

}  // namespace vantorel
