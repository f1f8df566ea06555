#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/login_item_service.h"
#include "platform/xdg/xdg_folders.h"

namespace platform::xdg {

// Open at login through the XDG autostart rules: the session starts every program named by
// a desktop entry in $XDG_CONFIG_HOME/autostart, and by the entries of the system's
// autostart folders that the user's folder does not override.
//
// Registering writes "vantorel.desktop" into the user's folder (atomically: a crash leaves
// the old entry or the new one), its Exec line naming the program's path quoted and escaped
// so that any path starts exactly that program. Unregistering removes it; when a system
// folder holds an entry of the same name, the user's entry becomes a hidden one instead,
// which is how a user turns a system entry off. Failures come back with their reason.
class XdgAutostart final : public LoginItemService {
public:
    static constexpr const char* kEntryName = "vantorel.desktop";

    // `autostartFolder`: the user's ($XDG_CONFIG_HOME/autostart); `systemFolders`: each
    // $XDG_CONFIG_DIRS entry + "/autostart", most important first.
    XdgAutostart(std::string autostartFolder, std::string programPath,
                 std::vector<std::string> systemFolders = {});
    // The user's and the system's autostart folders of these XDG folders.
    static XdgAutostart inFolders(const XdgFolders& folders, std::string programPath);

    bool registerApp(std::string* error) override;
    bool unregisterApp(std::string* error) override;

    // Whether the session will start this program at login, read back from the entries:
    // the user's entry when there is one, else the first system one, is not hidden and its
    // Exec line is this program's.
    bool isRegistered() const;

    std::string entryPath() const { return folder_ + "/" + kEntryName; }

private:
    std::optional<std::string> systemEntry() const;

    std::string folder_;
    std::string programPath_;
    std::vector<std::string> systemFolders_;
};

// The text forms of a desktop entry.
namespace desktop_entry {
// The Exec value that starts the program at this path with no arguments: the path in
// double quotes with `"`, `` ` ``, `$` and `\` escaped by a backslash and `%` doubled, then
// escaped as any string value of the file is. Absent (and `error` filled) for a path that
// a desktop entry cannot hold: one that is not UTF-8 or holds a control character other
// than a tab or a line end.
std::optional<std::string> execValue(const std::string& programPath, std::string* error);
// The entry that starts the program at login.
std::optional<std::string> autostartEntry(const std::string& programPath, std::string* error);
// The entry that keeps a system entry of the same name from starting the program.
std::string hiddenEntry();
// The value of KEY in the [Desktop Entry] group, as written (escapes kept).
std::optional<std::string> rawValue(std::string_view entry, std::string_view key);
}  // namespace desktop_entry

}  // namespace platform::xdg
