/*
 * Builds and reads the desktop entry that makes the session start the program. registerApp writes
 * the shared head plus an Exec line from execValue. unregisterApp hides a system entry of the same
 * name by writing a Hidden entry over it, or else removes the user's file. isRegistered reads the
 * user's entry, or the first system entry when there is none, and compares its raw Exec text with
 * what execValue would write now.
 */
#include "platform/xdg/xdg_autostart.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/base/file_text.h"

namespace platform::xdg {

namespace desktop_entry {

namespace {

// rawValue matches only this exact group line.
constexpr std::string_view kGroup = "[Desktop Entry]";
// Both the Exec entry and the hidden entry begin with this head.
constexpr std::string_view kHead = "[Desktop Entry]\nType=Application\nName=Vantorel\n";

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        // The lead byte gives the number of continuation bytes that follow.
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            extra = 1;
            cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2;
            cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte is at i + extra, so it must lie inside the string. For
        // example, a lone "\xc3" at the end gives 0 + 1 >= 1, which is rejected.
        if (i + extra >= s.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const unsigned char n = static_cast<unsigned char>(s[i + k]);
            if ((n & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (n & 0x3f);
        }
        // This is the smallest code point that each length may encode. "\xc0\x80" decodes to 0
        // with one extra byte, which is below 0x80 and so is rejected as overlong.
        constexpr std::uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kSmallest[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace

// There are two layers of quoting: first as one quoted argument of the Exec line, then the file's
// string escapes. For example, /opt/a$b becomes "/opt/a\$b" and then "/opt/a\\$b" as written in
// the file.
std::optional<std::string> execValue(const std::string& programPath, std::string* error) {
    auto refuse = [&](const std::string& why) -> std::optional<std::string> {
        if (error) *error = "the program's path '" + programPath + "' " + why;
        return std::nullopt;
    };
    if (!isUtf8(programPath)) return refuse("is not UTF-8 text, which a desktop entry must be");
    // The argument as the launcher sees it once the file's own escapes are undone.
    std::string argument = "\"";
    for (const char c : programPath) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Tab and newline are let through here because the second pass writes them as \t and \n.
        if ((u < 0x20 && c != '\t' && c != '\n') || u == 0x7f)
            return refuse("holds a control character, which a desktop entry cannot hold");
        if (c == '"' || c == '`' || c == '$' || c == '\\') argument += '\\';
        // Exec treats % as the start of a field code, so a literal percent is written as %%.
        if (c == '%') argument += '%';
        argument += c;
    }
    argument += '"';
    // The file's escapes for a string value.
    std::string value;
    for (const char c : argument) {
        switch (c) {
            case '\\':
                value += "\\\\";
                break;
            case '\n':
                value += "\\n";
                break;
            case '\t':
                value += "\\t";
                break;
            default:
                value += c;
        }
    }
    return value;
}

std::optional<std::string> autostartEntry(const std::string& programPath, std::string* error) {
    const auto exec = execValue(programPath, error);
    if (!exec) return std::nullopt;
    return std::string(kHead) + "Exec=" + *exec + "\n";
}

std::string hiddenEntry() { return std::string(kHead) + "Hidden=true\n"; }

// Returns the first exact match for `key` inside [Desktop Entry], with its escapes left undone.
// Localized keys such as Name[x] never match, and any other group switches matching off until the
// group appears again.
std::optional<std::string> rawValue(std::string_view entry, std::string_view key) {
    bool inGroup = false;
    std::size_t pos = 0;
    while (pos < entry.size()) {
        std::size_t end = entry.find('\n', pos);
        if (end == std::string_view::npos) end = entry.size();
        std::string_view line = entry.substr(pos, end - pos);
        // A last line without a newline moves pos past the end, which ends the loop.
        pos = end + 1;
        // Lines ending in CRLF are read the same as lines ending in LF.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            inGroup = line == kGroup;
            continue;
        }
        if (!inGroup) continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view name = line.substr(0, eq);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        if (name != key) continue;
        std::string_view value = line.substr(eq + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        return std::string(value);
    }
    return std::nullopt;
}

}  // namespace desktop_entry

namespace {

bool fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

}  // namespace

XdgAutostart::XdgAutostart(std::string autostartFolder, std::string programPath,
                           std::vector<std::string> systemFolders)
    : folder_(std::move(autostartFolder)),
      programPath_(std::move(programPath)),
      systemFolders_(std::move(systemFolders)) {}

XdgAutostart XdgAutostart::inFolders(const XdgFolders& folders, std::string programPath) {
    std::vector<std::string> system;
    // The order of the folders is kept, so systemEntry picks the first folder that holds the
    // entry.
    for (const auto& dir : folders.configDirs) system.push_back(dir + "/autostart");
    return XdgAutostart(folders.autostartFolder(), std::move(programPath), std::move(system));
}

std::optional<std::string> XdgAutostart::systemEntry() const {
    for (const auto& folder : systemFolders_) {
        const std::string path = folder + "/" + kEntryName;
        // Only existence is checked here; isRegistered still has to read the file.
        if (::access(path.c_str(), F_OK) == 0) return path;
    }
    return std::nullopt;
}

bool XdgAutostart::registerApp(std::string* error) {
    std::string why;
    // The session starts it from wherever it is, so only an absolute path names the program.
    if (programPath_.empty() || programPath_[0] != '/')
        why = "the program's path '" + programPath_ + "' is not an absolute path";
    // The entry is built only when the path passed the absolute-path check; otherwise `why`
    // already holds the reason.
    const auto entry = why.empty() ? desktop_entry::autostartEntry(programPath_, &why) : std::nullopt;
    if (!entry) return fail(error, "cannot write the autostart entry '" + entryPath() + "': " + why);
    // An empty result from writeFileAtomically means the write succeeded.
    why = writeFileAtomically(entryPath(), *entry);
    if (!why.empty()) return fail(error, "cannot write the autostart entry '" + entryPath() + "': " + why);
    return true;
}

bool XdgAutostart::unregisterApp(std::string* error) {
    // The user's file shadows a system file of the same name.
    if (const auto system = systemEntry()) {
        // Removing the user's entry would let the system's start the program: hide it instead.
        const std::string why = writeFileAtomically(entryPath(), desktop_entry::hiddenEntry());
        if (!why.empty())
            return fail(error, "cannot hide the system's autostart entry '" + *system + "': " + why);
        return true;
    }
    // A missing entry counts as already unregistered.
    if (::unlink(entryPath().c_str()) != 0 && errno != ENOENT)
        return fail(error,
                    "cannot remove the autostart entry '" + entryPath() + "': " + std::strerror(errno));
    syncFolder(folder_);
    return true;
}

bool XdgAutostart::isRegistered() const {
    // When the user's file exists, the system entry is never read, so a user's Hidden entry wins.
    auto text = readFileText(entryPath());
    if (!text) {
        const auto system = systemEntry();
        if (!system) return false;
        text = readFileText(*system);
        if (!text) return false;
    }
    if (desktop_entry::rawValue(*text, "Hidden") == "true") return false;
    const auto exec = desktop_entry::execValue(programPath_, nullptr);
    // The raw Exec text must equal what registerApp would write for the current path, so an entry
    // for another path, or a path that execValue refuses, gives false.
    return exec && desktop_entry::rawValue(*text, "Exec") == *exec;
}

}  // namespace platform::xdg
