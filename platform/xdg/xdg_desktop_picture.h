#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::xdg {

// The desktop picture as the desktop's own settings name it, as a file address:
// - on GNOME (and Unity), Cinnamon and MATE sessions ($XDG_CURRENT_DESKTOP), the background
//   keys of the desktop's GSettings schema, read with the `gsettings` command under a time
//   limit (GNOME's dark-style picture while the dark style is chosen); a background set to
//   no picture means none, as a solid colour does;
// - else, or when those keys cannot be read, the picture files of ~/.fehbg (the script that
//   feh writes to restore the background), read as text and never run;
// - else the last resort handed in (the X root window's background, saved as a file by the
//   X11 backend), when one is given.
class XdgDesktopPicture {
public:
    // The value of a GSettings key as `gsettings get` prints it; absent when the schema or
    // the key is not installed or the read failed.
    using SettingReader =
        std::function<std::optional<std::string>(const std::string& schema, const std::string& key)>;
    // A picture's address, or none.
    using Fallback = std::function<std::optional<std::string>()>;

    struct Sources {
        std::string currentDesktop;  // as in $XDG_CURRENT_DESKTOP: names separated by ":"
        std::string fehbgPath;       // the feh restore script, usually ~/.fehbg
        SettingReader readSetting;   // none: GSettings is not asked
        Fallback lastResort;         // none: there is no last resort
    };

    explicit XdgDesktopPicture(Sources sources) : sources_(std::move(sources)) {}

    // $XDG_CURRENT_DESKTOP, $HOME/.fehbg and the `gsettings` command; no last resort.
    static Sources sourcesFromEnvironment();
    // Runs `gsettings get SCHEMA KEY`, waiting at most `limit`.
    static SettingReader gsettingsReader(std::chrono::milliseconds limit = std::chrono::milliseconds(2000));

    // What the settings and the feh script say: the part that waits for other programs and
    // reads files, safe on any thread while the setting reader is. The last resort is not asked.
    struct Reading {
        enum class Found { Picture, NoPicture, Unknown };
        Found settings = Found::Unknown;
        std::string url;                 // the settings' picture, when found
        std::vector<std::string> fehbg;  // the feh script's pictures, when the settings know none
        bool operator==(const Reading&) const = default;
    };
    Reading read() const;

    // The address of the picture on the monitor at this place in the desktop's monitor
    // order (feh may give each monitor its own; the first one serves a monitor it has none
    // for). Absent when the desktop has none that can be found.
    std::optional<std::string> pictureURL(std::size_t monitorIndex = 0) const {
        return pictureURL(read(), monitorIndex);
    }
    // The same from a reading made before; only the last resort is asked now.
    std::optional<std::string> pictureURL(const Reading& reading, std::size_t monitorIndex) const;

private:
    Reading::Found fromSettings(std::string& url) const;

    Sources sources_;
};

// The readers of the settings' text forms.
namespace desktop_picture_text {
// The text of a GVariant string as printed ('text' or "text", backslash escapes and
// \uXXXX / \UXXXXXXXX undone); absent when the output is not one string.
std::optional<std::string> gvariantString(std::string_view printed);
// A setting's picture as an address: a file address as it stands, an absolute path as
// its file address; absent for an empty value or anything else.
std::optional<std::string> addressOf(const std::string& value);
// The picture files of a feh restore script, in its order: the words of its feh command
// that are not options or option values. Words the shell would have to expand ($, `, ~,
// globs) and relative paths are left out; an unterminated quote gives none.
std::vector<std::string> fehbgPictures(std::string_view script);
}  // namespace desktop_picture_text

}  // namespace platform::xdg
