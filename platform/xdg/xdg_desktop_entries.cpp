/*
 * Finds an application's desktop entry and icon in the XDG data folders. The first find calls
 * load, which walks each folder's applications tree once and parses every .desktop file into
 * byId_, keyed by lower-case id. It also records each StartupWMClass in byStartupClass_, and later
 * finds only look up these two maps. loadIcon reads no entries and searches the icon themes and
 * pixmaps on each call. Folders come from the constructor when given, else from the environment
 * each time they are needed.
 */
#include "platform/xdg/xdg_desktop_entries.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <system_error>

#include "platform/base/file_text.h"
#include "platform/imaging/png_codec.h"

namespace platform::xdg {

namespace fs = std::filesystem;

namespace {

// The cast to unsigned char keeps bytes above 127 a valid tolower argument.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// An unset or empty variable gives the fallback. Empty and relative parts are dropped, so
// "/a::b:/c" gives /a and /c, and a list of only relative parts gives no folders rather than the
// fallback.
std::vector<fs::path> splitPaths(const char* value, const char* fallback) {
    const std::string text = value != nullptr && *value != '\0' ? value : fallback;
    std::vector<fs::path> out;
    std::stringstream parts(text);
    std::string part;
    while (std::getline(parts, part, ':'))
        if (!part.empty() && fs::path(part).is_absolute()) out.emplace_back(part);
    return out;
}

// 1 << 20 is 1,048,576 bytes; readFileText is given this as its size limit for each entry file.
constexpr std::size_t kMaxEntryBytes = 1 << 20;
// Icons are shown small: a larger file is read only when there is no smaller one.
constexpr int kIconPixels = 256;

}  // namespace

DesktopEntries::DesktopEntries(std::vector<fs::path> dataFolders) : folders_(std::move(dataFolders)) {}

// Most important first: XDG_DATA_HOME when absolute, else $HOME/.local/share when HOME is
// non-empty, else no user folder; then the system folders.
std::vector<fs::path> DesktopEntries::dataFoldersFromEnvironment() {
    std::vector<fs::path> out;
    if (const char* home = std::getenv("XDG_DATA_HOME"); home != nullptr && fs::path(home).is_absolute()) {
        out.emplace_back(home);
    } else if (const char* user = std::getenv("HOME"); user != nullptr && *user != '\0') {
        out.push_back(fs::path(user) / ".local/share");
    }
    for (auto& p : splitPaths(std::getenv("XDG_DATA_DIRS"), "/usr/local/share:/usr/share")) out.push_back(p);
    return out;
}

// Only the [Desktop Entry] group counts, so lines before any group are skipped. Keys match
// exactly, so Name[fr] is ignored, and a repeated key keeps its last value. Hidden=true returns
// absent at once.
std::optional<DesktopEntry> DesktopEntries::parse(const std::string& id, const std::string& text) {
    DesktopEntry entry;
    entry.id = id;
    bool inMain = false;
    bool application = false;
    std::stringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            inMain = line == "[Desktop Entry]";
            continue;
        }
        if (!inMain) continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        // Spaces around '=' are trimmed: "Name = Files" gives key Name and value Files.
        std::string key = line.substr(0, eq);
        std::string value = line.substr(eq + 1);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        while (!value.empty() && value.front() == ' ') value.erase(value.begin());
        if (key == "Type")
            application = value == "Application";
        else if (key == "Name")
            entry.name = value;
        else if (key == "Icon")
            entry.icon = value;
        else if (key == "StartupWMClass")
            entry.startupWMClass = value;
        else if (key == "Hidden" && value == "true")
            return std::nullopt;
    }
    if (!application || entry.name.empty()) return std::nullopt;
    return entry;
}

void DesktopEntries::load() const {
    // Set first, so a load that finds nothing is not run again on later finds.
    loaded_ = true;
    const auto folders = folders_ ? *folders_ : dataFoldersFromEnvironment();
    for (const auto& folder : folders) {
        const fs::path applications = folder / "applications";
        std::error_code ec;
        if (!fs::is_directory(applications, ec)) continue;
        for (fs::recursive_directory_iterator
                 it(applications, fs::directory_options::skip_permission_denied, ec),
             end;
             !ec && it != end; it.increment(ec)) {
            const fs::path& path = it->path();
            if (path.extension() != ".desktop" || !it->is_regular_file(ec)) continue;
            // The path below applications/ without its extension, with slashes as '-':
            // applications/tools/term.desktop gives "tools-term".
            std::string id = fs::relative(path, applications, ec).replace_extension().generic_string();
            std::replace(id.begin(), id.end(), '/', '-');
            // Ids match ignoring case, so Term.desktop and term.desktop collide and the first one
            // iterated is kept.
            const std::string key = lower(id);
            if (byId_.count(key) != 0) continue;  // an earlier folder's entry wins
            // Read only if it is still a regular file (a FIFO put there is never waited on) and
            // no larger than any entry is.
            const auto text = readFileText(path.string(), nullptr, kMaxEntryBytes);
            if (!text) continue;
            auto entry = parse(id, *text);
            if (!entry) continue;
            // emplace keeps an existing mapping, so when entries share a StartupWMClass the first
            // one loaded keeps it.
            if (!entry->startupWMClass.empty()) byStartupClass_.emplace(lower(entry->startupWMClass), key);
            byId_.emplace(key, std::move(*entry));
        }
    }
}

const DesktopEntry* DesktopEntries::find(const std::optional<std::string>& applicationId,
                                         const std::string& wmClass, const std::string& wmInstance) const {
    if (!loaded_) load();
    const auto byId = [&](const std::string& name) -> const DesktopEntry* {
        if (name.empty()) return nullptr;
        const auto it = byId_.find(lower(name));
        return it != byId_.end() ? &it->second : nullptr;
    };
    const auto byClass = [&](const std::string& name) -> const DesktopEntry* {
        if (name.empty()) return nullptr;
        const auto it = byStartupClass_.find(lower(name));
        return it != byStartupClass_.end() ? byId(it->second) : nullptr;
    };
    // The application id is tried as an entry id. Then the class is tried as a StartupWMClass and
    // then as an id, and the instance is tried the same way. An empty name never matches.
    if (applicationId)
        if (const auto* e = byId(*applicationId)) return e;
    for (const std::string& name : {wmClass, wmInstance}) {
        if (const auto* e = byClass(name)) return e;
        if (const auto* e = byId(name)) return e;
    }
    return nullptr;
}

ImageRef DesktopEntries::loadIcon(const std::string& icon) const {
    if (icon.empty()) return nullptr;
    const fs::path named(icon);
    std::error_code ec;
    if (named.is_absolute()) return fs::is_regular_file(named, ec) ? readPng(named) : nullptr;
    if (icon.find('/') != std::string::npos) return nullptr;
    const auto folders = folders_ ? *folders_ : dataFoldersFromEnvironment();
    const std::string file = icon + ".png";
    for (const char* themeName : {"Adwaita", "hicolor"}) {
        for (const auto& folder : folders) {
            // Sizes ("48x48", "256x256@2") and in each the contexts ("apps", "mimetypes").
            std::vector<std::pair<int, fs::path>> sized;
            for (fs::directory_iterator size(folder / "icons" / themeName, ec), end; !ec && size != end;
                 size.increment(ec)) {
                // atoi reads the leading number: "48x48" gives 48, "256x256@2" gives 256, and
                // "scalable" gives 0.
                const int side = std::atoi(size->path().filename().c_str());
                std::error_code inner;
                for (fs::directory_iterator context(size->path(), inner); !inner && context != end;
                     context.increment(inner))
                    if (const fs::path candidate = context->path() / file;
                        fs::is_regular_file(candidate, inner))
                        sized.emplace_back(side, candidate);
            }
            ec.clear();
            // The largest up to kIconPixels first, then the larger ones, smallest first.
            std::sort(sized.begin(), sized.end(), [](const auto& a, const auto& b) {
                // With kIconPixels at 256, sides 16, 48, 256, 512 and 0 sort as 256, 48, 16, 0,
                // 512.
                const bool aFits = a.first <= kIconPixels, bFits = b.first <= kIconPixels;
                if (aFits != bFits) return aFits;
                return aFits ? a.first > b.first : a.first < b.first;
            });
            for (const auto& [side, path] : sized)
                if (auto image = readPng(path)) return image;
        }
    }
    for (const auto& folder : folders) {
        const fs::path pixmap = folder / "pixmaps" / file;
        if (fs::is_regular_file(pixmap, ec))
            if (auto image = readPng(pixmap)) return image;
    }
    return nullptr;
}

}  // namespace platform::xdg
