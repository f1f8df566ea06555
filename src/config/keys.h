#pragma once

#include <string>
#include <string_view>

namespace vantorel::keys {

// Every key the program keeps in the user-defaults store. A saved setting is stored under
// a key equal to its member name in Static.
inline constexpr std::string_view Sensivity = "Sensivity";
inline constexpr std::string_view MaxApps = "MaxApps";
inline constexpr std::string_view EnableDockMouseSlowering = "EnableDockMouseSlowering";
inline constexpr std::string_view DisableOnDockSide = "DisableOnDockSide";
inline constexpr std::string_view EnableRequiredAcceleration = "EnableRequiredAcceleration";
inline constexpr std::string_view OpenAtStartup = "OpenAtStartup";
inline constexpr std::string_view ThankYouBanner = "ThankYouBanner";

// Per-display switches: the prefix followed directly by the screen's localized name.
inline constexpr std::string_view DisableDisplayPrefix = "DisableDisplay_";
inline constexpr std::string_view DisplayEnableLeftPrefix = "DisplayEnableLeft_";
inline constexpr std::string_view DisplayEnableRightPrefix = "DisplayEnableRight_";
inline constexpr std::string_view DisplayEnableBottomPrefix = "DisplayEnableBottom_";

inline std::string perDisplay(std::string_view prefix, std::string_view localizedName) {
    std::string key(prefix);
    key += localizedName;
    return key;
}

}  // namespace vantorel::keys
