#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/imaging/image.h"

namespace platform::xdg {

// One application's desktop entry.
struct DesktopEntry {
    std::string id;    // "org.gnome.Terminal": its path below applications/, '/' as '-', no ".desktop"
    std::string name;  // Name
    std::string icon;  // Icon: a name in the icon theme, or an absolute path
    std::string startupWMClass;
};

// The desktop entries of the XDG data folders ($XDG_DATA_HOME, else ~/.local/share, then
// $XDG_DATA_DIRS, else /usr/local/share:/usr/share), read once on first use. An entry of an
// earlier folder hides one with the same id in a later folder; hidden entries
// (Hidden=true) count as absent.
class DesktopEntries {
public:
    DesktopEntries() = default;
    // For tests: the data folders to read instead of the environment's.
    explicit DesktopEntries(std::vector<std::filesystem::path> dataFolders);

    // The entry of an application: by its application id (_GTK_APPLICATION_ID) as the entry
    // id, else by WM_CLASS (class, then instance) as the id or the StartupWMClass, ignoring case.
    const DesktopEntry* find(const std::optional<std::string>& applicationId, const std::string& wmClass,
                             const std::string& wmInstance) const;

    // An icon by its name (an entry's Icon), as a PNG file of the icon themes (Adwaita, then
    // the hicolor fallback; of any context, the largest size up to 256 pixels before larger
    // ones) or among the pixmaps, or by its absolute path; null when none can be read.
    ImageRef loadIcon(const std::string& icon) const;

    static std::vector<std::filesystem::path> dataFoldersFromEnvironment();
    // Parses one entry's text; absent when it is no application entry or is hidden.
    static std::optional<DesktopEntry> parse(const std::string& id, const std::string& text);

private:
    void load() const;

    std::optional<std::vector<std::filesystem::path>> folders_;
    mutable bool loaded_ = false;
    mutable std::map<std::string, DesktopEntry> byId_;           // by lower-case id
    mutable std::map<std::string, std::string> byStartupClass_;  // lower-case class → lower-case id
};

}  // namespace platform::xdg
