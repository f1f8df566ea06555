/*
 * Maps a symbol name to an SVG file and draws it in one colour with librsvg and cairo. A fixed
 * table gives each symbol freedesktop icon names, which are looked up in a single scan of the
 * Adwaita and hicolor themes under the XDG data folders. When none of them is found, the file
 * symbols/NAME.svg among the installed bundle's resources is used. Each file is parsed once into a
 * cached handle, drawn as coverage only, and the colour is painted through that coverage.
 */
#include "platform/ui/symbols.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "platform/desktop/bundle.h"
#include "platform/platform.h"

namespace platform::ui {

namespace {

// Symbol names and the freedesktop symbolic icons of the same meaning. A symbol without an
// entry (or whose icons are not installed) is drawn from the program's own resources.
const std::map<std::string, std::vector<std::string>>& iconTable() {
    // The map keeps its keys sorted, and that order is the one knownSymbols returns. An empty list
    // sends the symbol straight to the bundle's own drawing.
    static const std::map<std::string, std::vector<std::string>> table{
        {"display", {"video-display-symbolic", "video-single-display-symbolic"}},
        {"lock", {"changes-prevent-symbolic", "system-lock-screen-symbolic"}},
        {"circle.grid.cross", {}},
        {"speedometer", {}},
        {"door.garage.double.bay.closed", {}},
        {"tortoise", {}},
        {"dock.rectangle", {}},
        {"hare", {}},
        {"autostartstop", {}},
        {"questionmark.circle.fill", {}},
        {"scribble.variable", {}},
        {"info.circle", {"help-about-symbolic"}},
        {"terminal", {"utilities-terminal-symbolic"}},
    };
    return table;
}

// The icon folders of the freedesktop base directories, most personal first.
std::vector<std::filesystem::path> iconBaseDirectories() {
    std::vector<std::filesystem::path> out;
    // XDG_DATA_HOME is used before HOME; when both are unset or empty, no personal folder is
    // listed.
    if (const char* home = std::getenv("XDG_DATA_HOME"); home && *home)
        out.emplace_back(std::filesystem::path(home) / "icons");
    else if (const char* h = std::getenv("HOME"); h && *h)
        out.emplace_back(std::filesystem::path(h) / ".local/share/icons");
    std::string dirs = "/usr/local/share:/usr/share";
    if (const char* d = std::getenv("XDG_DATA_DIRS"); d && *d) dirs = d;
    // The loop splits the list on ':' and skips empty parts, so "/usr/share::/opt" gives
    // /usr/share/icons and /opt/icons. The bound is <= so that the part after the last colon is
    // read: for "a:b", end becomes 3, "b" is kept, and start becomes 4, which ends the loop.
    for (std::size_t start = 0; start <= dirs.size();) {
        const auto end = std::min(dirs.find(':', start), dirs.size());
        if (end > start) out.emplace_back(std::filesystem::path(dirs.substr(start, end - start)) / "icons");
        start = end + 1;
    }
    return out;
}

// Icon name -> SVG file of the installed symbolic icons, from the Adwaita theme first and
// the hicolor fallback theme after it; read once.
const std::map<std::string, std::string>& installedSymbolicIcons() {
    // The scan runs on the first call and is never repeated, so icons installed later go unseen
    // while the program runs.
    static const std::map<std::string, std::string> icons = [] {
        std::map<std::string, std::string> found;
        // emplace keeps the first file found for a name. Adwaita in any folder therefore wins over
        // hicolor, and within one theme the more personal folder wins.
        for (const char* theme : {"Adwaita", "hicolor"})
            for (const auto& base : iconBaseDirectories()) {
                std::error_code ec;
                const auto dir = base / theme;
                if (!std::filesystem::is_directory(dir, ec)) continue;
                // An error while opening or advancing the iterator ends the scan of that folder
                // and keeps what was found so far.
                for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
                     !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
                    const auto& p = it->path();
                    if (p.extension() != ".svg" || !it->is_regular_file(ec)) continue;
                    found.emplace(p.stem().string(), p.string());
                }
            }
        return found;
    }();
    return icons;
}

// Only lowercase letters, digits and dots are allowed, and no leading dot. The name used as a file
// name in fallbackSymbolFile therefore has no slash and cannot be "." or "..".
bool isSymbolName(const std::string& name) {
    if (name.empty()) return false;
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.')) return false;
    return name.front() != '.';
}

// This one lock covers the handle cache and the librsvg drawing done with its handles.
std::mutex& svgMutex() {
    static std::mutex m;
    return m;
}

struct HandleDeleter {
    void operator()(RsvgHandle* h) const { g_object_unref(h); }
};

// The parsed SVG of a file, kept for the next drawing; null when it cannot be read.
RsvgHandle* handleFor(const std::string& file) {
    // A file that fails to load is stored as null, so it is not read again and keeps returning
    // null.
    static std::map<std::string, std::unique_ptr<RsvgHandle, HandleDeleter>> handles;
    auto it = handles.find(file);
    if (it == handles.end()) {
        GError* error = nullptr;
        RsvgHandle* handle = rsvg_handle_new_from_file(file.c_str(), &error);
        if (error) g_error_free(error);
        it = handles.emplace(file, std::unique_ptr<RsvgHandle, HandleDeleter>(handle)).first;
    }
    return it->second.get();
}

}  // namespace

const std::vector<std::string>& iconNamesFor(const std::string& symbol) {
    // The list is static so the returned reference stays valid for unknown symbols.
    static const std::vector<std::string> none;
    const auto it = iconTable().find(symbol);
    return it == iconTable().end() ? none : it->second;
}

std::vector<std::string> knownSymbols() {
    std::vector<std::string> out;
    for (const auto& [name, icons] : iconTable()) out.push_back(name);
    return out;
}

std::string fallbackSymbolFile(const std::string& symbol) {
    // Only an installed platform that has a bundle has resources to look in.
    const Bundle* bundle = isInstalled() ? current().bundle : nullptr;
    if (!bundle || !isSymbolName(symbol)) return {};
    const auto path = std::filesystem::path(bundle->resourcesDirectory()) / "symbols" / (symbol + ".svg");
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) ? path.string() : std::string{};
}

std::string symbolFile(const std::string& symbol) {
    // The first of the symbol's icon names that the theme scan found wins.
    for (const auto& icon : iconNamesFor(symbol)) {
        const auto& icons = installedSymbolicIcons();
        if (const auto it = icons.find(icon); it != icons.end()) return it->second;
    }
    return fallbackSymbolFile(symbol);
}

bool drawSymbolFile(cairo_t* cr, const std::string& file, const Rect& rect, const Color& color) {
    // The !(x > 0) form rejects zero, negative and NaN sizes before taking the lock or loading
    // anything.
    if (!cr || file.empty() || !(rect.width() > 0) || !(rect.height() > 0)) return false;
    std::lock_guard lock(svgMutex());
    RsvgHandle* handle = handleFor(file);
    if (!handle) return false;
    // The drawing's own colours give way to the text's: its coverage masks the colour.
    cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
    const RsvgRectangle viewport{rect.minX(), rect.minY(), rect.width(), rect.height()};
    GError* error = nullptr;
    const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &error);
    if (error) g_error_free(error);
    // The group is popped even when rendering failed, to balance the push; on failure nothing is
    // painted.
    cairo_pattern_t* mask = cairo_pop_group(cr);
    if (drawn) {
        cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
        cairo_mask(cr, mask);
    }
    cairo_pattern_destroy(mask);
    return drawn;
}

bool drawSymbol(cairo_t* cr, const std::string& symbol, const Rect& rect, const Color& color) {
    // An unresolved symbol gives an empty file name, which drawSymbolFile rejects with false.
    return drawSymbolFile(cr, symbolFile(symbol), rect, color);
}

}  // namespace platform::ui
