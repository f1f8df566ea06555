#pragma once

#include <string>

namespace vantorel {

// The login-item help for systems whose login-item service does not take this program: the
// AppleScript that asks System Events to add it, and the opening of Terminal. Never
// instantiated.
struct LoginItems {
    LoginItems() = delete;

    static constexpr const char* kTerminalBundleId = "com.apple.Terminal";
    static constexpr const char* kLoginItemName = "Vantorel";

    // One AppleScript line that adds the program to the user's login items.
    static std::string AddToLogin();
    // The application's path as its file address spells it, percent-encoded and without
    // the scheme and the trailing "/"; empty when the address is too short.
    static std::string loginItemAppPath();
    // Opens Terminal when it is installed; nothing happens otherwise.
    static void openTerminal();
};

}  // namespace vantorel
