/*
 * Turns the simulator's state into text lines for scenario dumps, each dump starting with a "dump
 * ..." header word. Display records are found by screen id through the displays manager, and apps
 * and windows are listed in order of avgTime. Raw window-server entries, defaults contents, the
 * status bar, the strip, the camera and the simulated desktop's screens, apps, pointer and system
 * settings are each written as one or more lines of key=value pairs. Missing records or values
 * print "none" instead of failing, so a dump always yields output that can be compared line by
 * line.
 */
#include "tools/vantorel-sim/dumps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "src/engine/display.h"
#include "src/engine/display_fields.h"
#include "src/engine/displays_manager.h"
#include "src/scene/app_node.h"
#include "src/windowmodel/app_window.h"
#include "src/windowmodel/app_windows.h"
#include "tools/vantorel-sim/scenario_words.h"
#include "tools/vantorel-sim/static_fields.h"

namespace vantorel::sim {

using platform::Value;

namespace {

// Integers print exactly through to_string; every other kind is read as a double and goes through
// formatNumber. Callers pass only values already checked as Integer or Double.
std::string showNumber(const Value& v) {
    if (v.kind() == Value::Kind::Integer) return std::to_string(*v.toInteger());
    return platform::formatNumber(*v.toDouble());
}

// The pointer points into the dictionary, so it stays valid only while that dictionary lives
// unchanged; an absent key gives null.
const Value* field(const platform::Dictionary& d, const char* key) {
    const auto it = d.find(key);
    return it == d.end() ? nullptr : &it->second;
}

// Comma-joined with no spaces, so a point or rectangle stays one token in a space-separated dump
// line.
std::string showPoint(platform::Point p) {
    return platform::formatNumber(p.x) + "," + platform::formatNumber(p.y);
}
std::string showRect(const platform::Rect& r) {
    return platform::formatNumber(r.minX()) + "," + platform::formatNumber(r.minY()) + "," +
           platform::formatNumber(r.width()) + "," + platform::formatNumber(r.height());
}

// Only the Integer kind counts as whole, so a double such as 1.0 fails here but passes isNumber.
bool isWhole(const Value* v) { return v && v->kind() == Value::Kind::Integer; }
bool isNumber(const Value* v) {
    return v && (v->kind() == Value::Kind::Integer || v->kind() == Value::Kind::Double);
}

// One entry as a readable line when it has the form a window server gives; otherwise the
// entry as it is, so that malformed entries show what they hold.
std::string windowLine(const Value& entry) {
    // An entry that is not a dictionary at all is shown by its own description.
    const platform::Dictionary* d = entry.dictionary();
    if (!d) return "entry " + entry.describe();
    const Value* number = field(*d, "kCGWindowNumber");
    const Value* pid = field(*d, "kCGWindowOwnerPID");
    const Value* layer = field(*d, "kCGWindowLayer");
    const Value* onscreen = field(*d, "kCGWindowIsOnscreen");
    const Value* owner = field(*d, "kCGWindowOwnerName");
    const Value* title = field(*d, "kCGWindowName");
    const Value* bounds = field(*d, "kCGWindowBounds");
    const platform::Dictionary* b = bounds ? bounds->dictionary() : nullptr;
    // Number, pid, layer and onscreen must be integers. Owner and title may be absent but must be
    // text when present. The bounds must be a dictionary whose four fields are numbers of either
    // kind.
    const bool wellFormed = isWhole(number) && isWhole(pid) && isWhole(layer) && isWhole(onscreen) &&
                            (!owner || owner->text()) && (!title || title->text()) && b &&
                            isNumber(field(*b, "X")) && isNumber(field(*b, "Y")) &&
                            isNumber(field(*b, "Width")) && isNumber(field(*b, "Height"));
    if (!wellFormed) return "entry " + entry.describe();
    // Fields always come in this order: id, pid, owner, title, layer, bounds, onscreen. An absent
    // owner or title prints as none.
    std::string line = "window id=" + showNumber(*number) + " pid=" + showNumber(*pid);
    line += " owner=" + (owner ? sim::quoted(*owner->text()) : std::string("none"));
    line += " title=" + (title ? sim::quoted(*title->text()) : std::string("none"));
    line += " layer=" + showNumber(*layer);
    // Each bound keeps its own kind, so an integer X of 100 prints as "100", while a double X goes
    // through formatNumber.
    line += " bounds=" + showNumber(*field(*b, "X")) + "," + showNumber(*field(*b, "Y")) + "," +
            showNumber(*field(*b, "Width")) + "," + showNumber(*field(*b, "Height"));
    line += " onscreen=" + showNumber(*onscreen);
    return line;
}

// The program's record of the display with that id (the last one, should two share it).
std::shared_ptr<Display> displayRecord(const std::shared_ptr<DisplaysManager>& manager, std::uint32_t id) {
    // This is a linear scan that overwrites on each match, so the last display with the id wins. A
    // null manager or no match returns null.
    std::shared_ptr<Display> record;
    if (manager)
        for (const auto& d : manager->displays)
            if (displayID(*d->screen) == id) record = d;
    return record;
}

// Records by avgTime, largest first, ties by their key: every record, unlike the model's own
// orderings, which keep one of several equal keys.
template <class Map>
std::vector<typename Map::mapped_type> mostRecentFirst(const Map& map) {
    // The mapped values are copied in the map's iteration order. Because the sort is stable,
    // records with equal avgTime keep that order, and none is dropped.
    std::vector<typename Map::mapped_type> records;
    for (const auto& [key, record] : map) records.push_back(record);
    std::stable_sort(records.begin(), records.end(),
                     [](const auto& a, const auto& b) { return a->avgTime > b->avgTime; });
    return records;
}

// Each channel from 0 to 1 is scaled to a byte with rounding, and alpha is left out. For example,
// red 0.5 becomes lround(127.5) = 128, or "80". The buffer holds "#", six hex digits and the
// terminator.
std::string showColor(const platform::Color& c) {
    auto byte = [](double v) { return static_cast<unsigned>(std::lround(v * 255)); };
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", byte(c.red), byte(c.green), byte(c.blue));
    return text;
}

// A preview shows as its pixel size "WxH", or none when there is no preview.
std::string windowRecordLine(const Display::AppWindows::Window& w) {
    std::string line = "window id=" + std::to_string(w.id) + " title=" + sim::quoted(w.winTitle);
    line += " avgSelect=" + platform::formatNumber(w.avgSelect);
    line += " spaceId=" + std::to_string(w.spaceId) + " missingFor=" + std::to_string(w.missingFor);
    line += std::string(" stillExisting=") + (w.stillExisting ? "true" : "false");
    line += std::string(" inUsing=") + (w.inUsing ? "true" : "false");
    line += " lastPreview=" + (w.lastPreview ? std::to_string(w.lastPreview->width()) + "x" +
                                                   std::to_string(w.lastPreview->height())
                                             : std::string("none"));
    line += " avgPixel=" + showColor(w.avgPixel);
    return line;
}

}  // namespace

// When the display is unknown, the single line is the header followed by " none".
std::vector<std::string> dumpApps(const std::shared_ptr<DisplaysManager>& manager, std::uint32_t id) {
    const std::string header = "dump apps " + std::to_string(id);
    const std::shared_ptr<Display> record = displayRecord(manager, id);
    if (!record) return {header + " none"};
    std::vector<std::string> lines{header};
    for (const auto& app : mostRecentFirst(record->apps)) {
        const auto windows = mostRecentFirst(app->windows);
        std::string ids;
        // The ids are joined in the same order as the window lines that follow the app line.
        for (const auto& w : windows) ids += (ids.empty() ? "" : ",") + std::to_string(w->id);
        lines.push_back("app pid=" + std::to_string(app->id) + " title=" + sim::quoted(app->title) +
                        " avgTime=" + platform::formatNumber(app->avgTime) + " windows=" + ids);
        for (const auto& w : windows) lines.push_back(windowRecordLine(*w));
    }
    return lines;
}

// An unknown field name prints as name=none rather than stopping the dump.
std::string dumpStatic(const std::vector<std::string>& fields) {
    std::string line = "dump static";
    for (const auto& name : fields) {
        const StaticField* f = findStaticField(name);
        line += " " + name + "=" + (f ? f->read() : std::string("none"));
    }
    return line;
}

// Field values come from describeDisplayField, and any name it cannot describe prints as none.
std::string dumpDisplay(const std::shared_ptr<DisplaysManager>& manager, const stmt::DumpDisplay& dump) {
    std::string line = "dump display " + std::to_string(dump.id);
    const std::shared_ptr<Display> record = displayRecord(manager, dump.id);
    if (!record) return line + " none";
    for (const auto& name : dump.fields)
        line += " " + name + "=" + describeDisplayField(*record, name).value_or("none");
    return line;
}

std::vector<std::string> dumpStatusBar(const platform::StatusBar& bar, platform::ActivationPolicy policy) {
    // The table is indexed by the policy's integer value, so its order must match the enum's first
    // three values.
    static const char* const policies[] = {"regular", "accessory", "prohibited"};
    const auto items = bar.items();
    std::vector<std::string> out{"dump statusbar items=" + std::to_string(items.size()) +
                                 " policy=" + policies[static_cast<int>(policy)]};
    for (const auto& item : items) {
        const auto* b = item->button();
        std::string on;
        // This builds "down", "up", "down,up", or stays empty; an empty result prints as on=none.
        if (b->sendActionOn & platform::EventMask::LeftMouseDown) on = "down";
        if (b->sendActionOn & platform::EventMask::LeftMouseUp) on += on.empty() ? "up" : ",up";
        out.push_back("item length=" + platform::formatNumber(item->length()) +
                      " image=" + (b->image ? quoted(b->imageName) : std::string("none")) +
                      " scaling=" + std::to_string(static_cast<int>(b->imageScaling)) +
                      " action=" + (b->action ? quoted(b->actionName) : std::string("none")) +
                      " on=" + (on.empty() ? "none" : on));
    }
    return out;
}

std::vector<std::string> dumpStrip(const std::shared_ptr<DisplaysManager>& manager) {
    const auto& view = manager && manager->capturePreview ? manager->capturePreview->captureView : nullptr;
    // A missing manager, preview, view or app list gives the single line "dump strip none".
    if (!view || !view->listApp) return {"dump strip none"};
    std::vector<std::string> lines{"dump strip"};
    for (const auto& [key, group] : *view->listApp) {
        // The group's place in the scene: its own position plus the strip container's.
        double x = 0, y = 0;
        // The walk goes from the group's node up to the root and adds only positions, not scale.
        // For example, a group at (10, 0) inside a container at (50, 20) prints x=60 y=20.
        for (const platform::Node* n = group->node.get(); n; n = n->parent()) {
            x += n->position.x;
            y += n->position.y;
        }
        lines.push_back("group key=" + quoted(key) + " cards=" + std::to_string(group->windows.size()) +
                        " x=" + platform::formatNumber(x) + " y=" + platform::formatNumber(y));
    }
    return lines;
}

std::string dumpCamera(const std::shared_ptr<DisplaysManager>& manager) {
    // There is no position when the manager or its preview is missing, or when the preview reports
    // none.
    const auto position =
        manager && manager->capturePreview ? manager->capturePreview->cameraPosition() : std::nullopt;
    if (!position) return "dump camera none";
    return "dump camera x=" + platform::formatNumber(position->x) +
           " y=" + platform::formatNumber(position->y) + " z=" + platform::formatNumber(position->z);
}

platform::ImageRef renderPreviewScene(const std::shared_ptr<DisplaysManager>& manager) {
    // Until the preview shows a display its view has only a placeholder size, far larger
    // than any screen; there is no scene to show yet.
    if (!manager || !manager->capturePreview || !manager->capturePreview->curDisplay()) return nullptr;
    // A null result tells the caller there is nothing to render, as opposed to an empty image.
    return manager->capturePreview->renderSnapshot();
}

// Numbers share showNumber with window entries, text is quoted, dates print as seconds since 1970,
// and dictionaries and lists use their own description.
std::string showDefaultsValue(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Integer:
        case Value::Kind::Double:
            return showNumber(v);
        case Value::Kind::Boolean:
            return *v.toBoolean() ? "true" : "false";
        case Value::Kind::Text:
            return sim::quoted(*v.text());
        case Value::Kind::Date:
            return platform::formatNumber(v.date()->secondsSince1970);
        case Value::Kind::Dictionary:
        case Value::Kind::List:
            return v.describe();
    }
    // This is reached only by a kind value outside the listed enumerators.
    return v.describe();
}

// One line per key, in the dictionary's iteration order, in the form key, kind name, value. A key
// that is not a plain word is quoted.
std::vector<std::string> dumpDefaults(const platform::Dictionary& contents) {
    std::vector<std::string> lines{"dump defaults"};
    for (const auto& [key, value] : contents)
        lines.push_back(wordOrQuoted(key) + " " + Value::kindName(value.kind()) + " " +
                        showDefaultsValue(value));
    return lines;
}

std::vector<std::string> dumpWindows(const platform::List& windowList) {
    std::vector<std::string> lines{"dump windows"};
    // Entries keep the window list's order, and malformed ones still get their "entry ..." line.
    for (const auto& entry : windowList) lines.push_back(windowLine(entry));
    return lines;
}

std::string dumpFront(const platform::sim::SimDesktop& desktop) {
    const auto front = desktop.frontApp();
    return "dump front pid=" + (front ? std::to_string(front->processIdentifier()) : std::string("none"));
}

std::string dumpWarps(const platform::sim::SimDesktop& desktop) {
    std::string line = "dump warps " + std::to_string(desktop.warpCount());
    // The count is always printed; last= appears only when the desktop reports a last warp.
    if (const auto last = desktop.lastWarp()) line += " last=" + showPoint(*last);
    return line;
}

std::string dumpPointer(const platform::sim::SimDesktop& desktop) {
    const auto p = desktop.pointerLocation();
    // Hides and shows are counts, so the cursor is hidden only while hides outnumber shows. Two
    // hides and one show give hidden; two of each give shown.
    const bool hidden = desktop.cursorHides() > desktop.cursorShows();
    return "dump pointer " + showPoint(p) + " button=" + (desktop.isButtonDown() ? "down" : "up") +
           " cursor=" + (hidden ? "hidden" : "shown");
}

std::vector<std::string> dumpScreens(const platform::sim::SimDesktop& desktop) {
    std::vector<std::string> lines{"dump screens"};
    const auto main = desktop.mainScreen();
    for (const auto& s : desktop.screens()) {
        std::string line = "screen id=" + std::to_string(s->displayId()) + " frame=" + showRect(s->frame()) +
                           " scale=" + platform::formatNumber(s->backingScaleFactor()) +
                           " name=" + sim::quoted(s->localizedName()) +
                           " visible=" + showRect(s->visibleFrame());
        const auto description = s->deviceDescription();
        // The screen number comes from the device description's "NSScreenNumber" key and is
        // printed by its value's own description.
        const auto number = description.find("NSScreenNumber");
        line += " number=" + (number == description.end() ? std::string("none") : number->second.describe());
        const auto space = s->colorSpaceName();
        line += " colorspace=" + (space ? sim::quoted(*space) : std::string("none"));
        // The main screen is found by comparing screen references with mainScreen, not by id.
        if (s == main) line += " main";
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<std::string> dumpRunning(const platform::sim::SimDesktop& desktop) {
    std::vector<std::string> lines{"dump running"};
    const auto front = desktop.frontApp();
    for (const auto& a : desktop.runningApps()) {
        std::string line =
            "app pid=" + std::to_string(a->processIdentifier()) + " name=" + sim::quoted(a->name());
        const auto bundle = a->bundleIdentifier();
        line += " bundle=" + (bundle ? sim::quoted(*bundle) : std::string("none"));
        const auto icon = a->iconColor();
        char color[8];
        // The colour buffer is filled only when an icon colour exists, and it is read only in that
        // same case.
        if (icon) std::snprintf(color, sizeof color, "#%02x%02x%02x", icon->r, icon->g, icon->b);
        line += " icon=" + (icon ? std::string(color) : std::string("none"));
        if (a == front) line += " front";
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<std::string> dumpDesktopPictures(const platform::sim::SimDesktop& desktop) {
    std::vector<std::string> lines{"dump desktop"};
    for (const auto& s : desktop.screens()) {
        // There is one line per screen in the desktop's screen order, with none when no picture
        // URL is set.
        const auto url = desktop.desktopImageURL(s->displayId());
        lines.push_back("screen=" + std::to_string(s->displayId()) +
                        " url=" + (url ? sim::quoted(*url) : std::string("none")));
    }
    return lines;
}

std::string dumpSystem(const platform::sim::SimDesktop& desktop) {
    using F = platform::sim::LoginItemFailure;
    const auto v = desktop.systemVersion();
    std::string line = "dump system version=" + std::to_string(v.major) + "." + std::to_string(v.minor);
    // A zero patch is left out, so version 14.2.0 prints as "14.2".
    if (v.patch != 0) line += "." + std::to_string(v.patch);
    line += std::string(" permission=") + (desktop.screenRecordingPermitted() ? "granted" : "denied");
    const auto bar = desktop.menuBarHeight();
    line += " menubar=" + (bar ? platform::formatNumber(*bar) : std::string("none"));
    static const char* const failures[] = {"none", "register", "unregister", "both"};
    // The table is indexed by the failure's integer value. The static_assert below pins Both at 3,
    // so the four names line up with the enum.
    line += std::string(" login-item-fail=") + failures[static_cast<int>(desktop.loginItemFailure())];
    line += " spaces=" + std::to_string(desktop.spaceCount()) +
            " current=" + std::to_string(desktop.currentSpace());
    line += " main-display=" + std::to_string(desktop.mainDisplayID());
    static_assert(static_cast<int>(F::Both) == 3);
    return line;
}

}  // namespace vantorel::sim
