#include "src/config/login_items.h"

#include "platform/base/file_url.h"
#include "platform/desktop/bundle.h"
#include "platform/desktop/workspace.h"
#include "platform/platform.h"

namespace vantorel {

namespace {
constexpr std::size_t kSchemeLength = 7;  // "file://"
}  // namespace

std::string LoginItems::loginItemAppPath() {
    // The bundle is a directory, so its address ends with "/". Every character that could
    // end the AppleScript text or the shell's single quotes around it is percent-encoded.
    const std::string url = platform::fileURLWithPath(platform::current().bundle->bundlePath(), true);
    if (url.size() < kSchemeLength + 1) return {};
    return url.substr(kSchemeLength, url.size() - 1 - kSchemeLength);
}

std::string LoginItems::AddToLogin() {
    const std::string q = "\"";
    return "tell application " + q + "System Events" + q +
           " to make login item at end with properties {name: " + q + kLoginItemName + q + ",path:" + q +
           loginItemAppPath() + q + ", hidden:false}";
}

void LoginItems::openTerminal() {
    auto* workspace = platform::current().workspace;
    if (!workspace) return;
    const auto terminal = workspace->urlForApplication(kTerminalBundleId);
    if (!terminal) return;
    workspace->openApplication(*terminal);
}

}  // namespace vantorel
