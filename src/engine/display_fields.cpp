/*
 * Turns one named field of a Display record into text, for printing by name. A table built once
 * maps each field name to a lambda that reads that field and formats it with the describe
 * overloads. isDisplayField and describeDisplayField look names up in that same table, so they
 * agree on which names exist. Absent references print none, and list fields join their items with
 * commas.
 */
#include "src/engine/display_fields.h"

#include <functional>
#include <map>

#include "platform/base/value.h"
#include "src/engine/display.h"
#include "src/windowkit/quillon_placeholder.h"
#include "src/windowmodel/app_window.h"

namespace vantorel {

namespace {

using platform::formatNumber;

// The overload is chosen by the field's type; each numeric one ends in platform::formatNumber, and
// the 64-bit integer reaches it by a cast to double.
std::string describe(double v) { return formatNumber(v); }
std::string describe(bool v) { return v ? "true" : "false"; }
std::string describe(std::int64_t v) { return formatNumber(static_cast<double>(v)); }
std::string describe(int v) { return formatNumber(v); }
// x then y, joined by one comma with no space.
std::string describe(platform::Point p) { return formatNumber(p.x) + "," + formatNumber(p.y); }
// Origin then size: a rect from (10, 20) to (110, 70) yields the texts of 10, 20, 100 and 50.
std::string describe(const platform::Rect& r) {
    return formatNumber(r.minX()) + "," + formatNumber(r.minY()) + "," + formatNumber(r.width()) + "," +
           formatNumber(r.height());
}
// Quoting and escaping are left to platform::Value's own describe, not done here.
std::string quoted(const std::string& text) { return platform::Value(text).describe(); }

using Describer = std::function<std::string(const Display&)>;

// The function-local static is built on the first call and shared after that. Its keys are string
// literals, whose static storage keeps the string_view keys valid for the whole run.
const std::map<std::string_view, Describer>& describers() {
    static const std::map<std::string_view, Describer> table{
        {"found", [](const Display& d) { return describe(d.found); }},
        {"displayID", [](const Display& d) { return describe(std::int64_t{displayID(*d.screen)}); }},
        {"isMain", [](const Display& d) { return describe(d.isMain); }},
        {"frame", [](const Display& d) { return describe(d.frame); }},
        {"sizeFrame", [](const Display& d) { return describe(d.sizeFrame); }},
        {"scale", [](const Display& d) { return describe(d.scale); }},
        {"scDisplay",
         [](const Display& d) {
             // An absent scDisplay prints none. Otherwise its displayID is widened by brace
             // initialization, which rejects a narrowing conversion at compile time.
             return d.scDisplay ? describe(std::int64_t{d.scDisplay->displayID}) : std::string("none");
         }},
        {"scaleCapture", [](const Display& d) { return describe(d.scaleCapture); }},
        {"mouseIn", [](const Display& d) { return describe(d.mouseIn); }},
        {"isFullscreen", [](const Display& d) { return describe(d.isFullscreen); }},
        {"currentSpaceId", [](const Display& d) { return describe(d.currentSpaceId); }},
        {"spaces",
         [](const Display& d) {
             // Ids of the spaces container in its iteration order, comma-joined; an empty
             // container prints an empty string, not none.
             std::string list;
             for (const auto& [id, placeholder] : d.spaces) list += (list.empty() ? "" : ",") + describe(id);
             return list;
         }},
        {"curPlaceholder",
         [](const Display& d) {
             // The placeholder is shown by its window number, or none when there is none.
             return d.curPlaceholder ? describe(std::int64_t{d.curPlaceholder->windowNumber()})
                                     : std::string("none");
         }},
        {"myAppTitle", [](const Display& d) { return quoted(d.myAppTitle); }},
        {"lowerTitle", [](const Display& d) { return quoted(d.lowerTitle); }},
        {"lastAppWin",
         [](const Display& d) { return d.lastAppWin ? describe(d.lastAppWin->id) : std::string("none"); }},
        {"winnerRect", [](const Display& d) { return describe(d.winnerRect); }},
        {"prevWinnerRect", [](const Display& d) { return describe(d.prevWinnerRect); }},
        {"previewUpdated", [](const Display& d) { return describe(d.previewUpdated); }},
        {"ready", [](const Display& d) { return describe(d.ready); }},
        {"curDesktopUrl",
         [](const Display& d) { return d.curDesktopUrl ? quoted(*d.curDesktopUrl) : std::string("none"); }},
        {"disable", [](const Display& d) { return describe(d.disable); }},
        {"scarfWeight", [](const Display& d) { return describe(d.scarfWeight); }},
        {"activateOnPixelsLimit", [](const Display& d) { return describe(d.activateOnPixelsLimit); }},
        {"moveOnPixels", [](const Display& d) { return describe(d.moveOnPixels); }},
        {"activateOnPixelsLimitSlowering",
         [](const Display& d) { return describe(d.activateOnPixelsLimitSlowering); }},
        {"overscreenAboveLimit", [](const Display& d) { return describe(d.overscreenAboveLimit); }},
        {"overscreenSize", [](const Display& d) { return describe(d.overscreenSize); }},
        {"mouseScarf", [](const Display& d) { return describe(d.mouseScarf); }},
        {"side", [](const Display& d) { return describe(d.side); }},
        {"aboveByPixels", [](const Display& d) { return describe(d.aboveByPixels); }},
        {"aboveBy", [](const Display& d) { return describe(d.aboveBy); }},
        {"prevMouse", [](const Display& d) { return describe(d.prevMouse); }},
        {"accumulatedDelta", [](const Display& d) { return describe(d.accumulatedDelta); }},
        {"accumulateWeight", [](const Display& d) { return describe(d.accumulateWeight); }},
        {"maxAccumulate", [](const Display& d) { return describe(d.maxAccumulate); }},
        {"avgSpeed", [](const Display& d) { return describe(d.avgSpeed); }},
        {"alterMouse", [](const Display& d) { return describe(d.alterMouse); }},
        {"maxSpeed", [](const Display& d) { return describe(d.maxSpeed); }},
        {"compensateAboveByCursor", [](const Display& d) { return describe(d.compensateAboveByCursor); }},
        {"windowHidden", [](const Display& d) { return describe(d.windowHidden); }},
        {"curFrontApp",
         [](const Display& d) {
             return d.curFrontApp ? describe(std::int64_t{d.curFrontApp->processIdentifier()})
                                  : std::string("none");
         }},
        {"sideToClose", [](const Display& d) { return describe(d.sideToClose); }},
        {"activateNewApp", [](const Display& d) { return describe(d.activateNewApp); }},
        {"accumulatedAboveByDiff", [](const Display& d) { return describe(d.accumulatedAboveByDiff); }},
        {"batteryDivider", [](const Display& d) { return describe(d.batteryDivider); }},
        {"timerHideWindowStarted", [](const Display& d) { return describe(d.timerHideWindowStarted); }},
        {"activateSide",
         [](const Display& d) {
             // Entries in index order: with sides 0 and 2 on out of four, this gives
             // true,false,true,false.
             std::string list;
             for (const bool on : d.activateSide) list += (list.empty() ? "" : ",") + describe(on);
             return list;
         }},
        {"alongLine.aboveBy", [](const Display& d) { return describe(d.alongLine->aboveBy); }},
        {"alongLine.alterBy", [](const Display& d) { return describe(d.alongLine->alterBy); }},
        {"checkForUpdateFrontmostApp",
         [](const Display& d) { return describe(d.checkForUpdateFrontmostApp); }},
    };
    return table;
}

}  // namespace

// Uses the same table as describeDisplayField, so every name accepted here yields a value there.
bool isDisplayField(std::string_view name) { return describers().count(name) != 0; }

// An unknown name gives nullopt. A known one runs its lambda on the given display, so the text
// reflects the record at the moment of the call.
std::optional<std::string> describeDisplayField(const Display& display, std::string_view name) {
    const auto& table = describers();
    const auto it = table.find(name);
    if (it == table.end()) return std::nullopt;
    return it->second(display);
}

}  // namespace vantorel
