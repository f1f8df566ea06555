#pragma once

#include <optional>
#include <string>

#include "platform/desktop/bundle.h"
#include "platform/desktop/system_info.h"

namespace platform::xdg {

// Where the running program is installed, and what it finds there.
struct XdgInstallation {
    static constexpr const char* kBundleIdentifier = "org.pellworth.Vantorel";
    static constexpr const char* kProgramName = "Vantorel";

    // The running program's file (/proc/self/exe); absent when it cannot be read.
    static std::optional<std::string> programPath();

    // The bundle's resources for the program at this path: <prefix>/share/vantorel/resources
    // for a program installed as <prefix>/bin/..., else a "resources" folder beside the
    // program (a build tree), else `fallback` when it is a folder. Absent when none exists.
    static std::optional<std::string> findResources(
        const std::string& programPath, const std::optional<std::string>& fallback = std::nullopt);

    // The program's bundle: the program's path, the identifier, the name and the versions
    // in its information, the resources folder (empty when none was found: then no
    // resource is found).
    static Bundle bundle(const std::string& programPath, const std::string& resourcesDir,
                         const std::string& shortVersion, const std::string& buildVersion);
};

// The system's version. The freedesktop desktop offers every service the program looks
// for by version (the login items among them), so it reports a version at which the
// program takes its newest branches.
class XdgSystemInfo final : public SystemInfo {
public:
    static constexpr OperatingSystemVersion kVersion{14, 0, 0};
    OperatingSystemVersion version() const override { return kVersion; }
};

}  // namespace platform::xdg
