/*
 * Locates the running program and describes it as a bundle. programPath reads the /proc/self/exe
 * link. Its result feeds findResources, which looks for the resources folder relative to the
 * program, and bundle, which packs the path, identifier, name, versions and that folder into a
 * Bundle. The functions share no state.
 */
#include "platform/xdg/xdg_installation.h"

#include <unistd.h>

#include <filesystem>
#include <vector>

namespace platform::xdg {

namespace {

// The error_code overload is used, so a missing path or denied access reads as false instead of
// throwing.
bool isFolder(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_directory(p, ec);
}

}  // namespace

std::optional<std::string> XdgInstallation::programPath() {
    std::vector<char> buf(4096);
    for (;;) {
        // readlink writes no terminating null and cuts a long target off without error, so the
        // byte count alone tells whether the path fit.
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return std::nullopt;
        // A count below the buffer size proves nothing was cut off. A full buffer may be
        // truncated, so the buffer doubles (4096, 8192, ...) and the read repeats.
        if (static_cast<std::size_t>(n) < buf.size()) {
            std::string path(buf.data(), static_cast<std::size_t>(n));
            // A program file replaced while it runs (an upgrade) reads as "PATH (deleted)";
            // the new file at PATH is the installed program.
            constexpr std::string_view kDeleted = " (deleted)";
            if (path.size() > kDeleted.size() && path.ends_with(kDeleted)) {
                const std::string original = path.substr(0, path.size() - kDeleted.size());
                std::error_code ec;
                if (std::filesystem::is_regular_file(original, ec)) return original;
            }
            return path;
        }
        buf.resize(buf.size() * 2);
    }
}

std::optional<std::string> XdgInstallation::findResources(const std::string& programPath,
                                                          const std::optional<std::string>& fallback) {
    // For /opt/app/bin/vantorel the folder is /opt/app/bin, so the candidates are
    // /opt/app/share/vantorel/resources and then /opt/app/bin/resources.
    const std::filesystem::path folder = std::filesystem::path(programPath).parent_path();
    for (const auto& candidate :
         {folder.parent_path() / "share" / "vantorel" / "resources", folder / "resources"})
        if (isFolder(candidate)) return candidate.lexically_normal().string();
    if (fallback && isFolder(*fallback)) return *fallback;
    return std::nullopt;
}

Bundle XdgInstallation::bundle(const std::string& programPath, const std::string& resourcesDir,
                               const std::string& shortVersion, const std::string& buildVersion) {
    const std::string executable = std::filesystem::path(programPath).filename().string();
    Dictionary info{{"CFBundleIdentifier", Value(std::string(kBundleIdentifier))},
                    {"CFBundleName", Value(std::string(kProgramName))},
                    {"CFBundleExecutable", Value(executable)},
                    {"CFBundleShortVersionString", Value(shortVersion)},
                    {"CFBundleVersion", Value(buildVersion)}};
    return Bundle(programPath, kBundleIdentifier, std::move(info), resourcesDir);
}

}  // namespace platform::xdg
