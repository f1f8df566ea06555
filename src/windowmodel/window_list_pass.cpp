// The window-list pass: one walk over the on-screen windows, front to back, for the window
// check of the display under the pointer.
#include <algorithm>
#include <vector>

#include "platform/desktop/application.h"
#include "platform/platform.h"
#include "src/engine/displays_manager.h"
#include "src/windowmodel/app_window.h"
#include "src/windowmodel/app_windows.h"
#include "src/windowmodel/window_entry.h"

namespace vantorel {

namespace {

// A menu bar taller than this may stay free above a window that counts as full screen.
constexpr double kMenuBarCutAbove = 30.0;
// A window whose mean side is not above this is no working window.
constexpr double kMinimumMeanSide = 150.0;
// The share of a window's mean side that an overlap's mean side must reach to cover it.
constexpr double kCoveringShare = 0.25;

double meanSide(const platform::Rect& r) { return (r.width() + r.height()) * 0.5; }

}  // namespace

void Display::scanWindowList(const platform::List& list, const std::optional<std::string>& frontName,
                             std::int32_t pid, AppWindows& front, WindowListPass& pass) {
    winnerRect = platform::Rect{};
    if (list.empty()) return;
    const auto owner = manager.lock();
    const auto& application = *platform::current().application;
    // Bounds of the windows in front of the first candidate.
    std::vector<platform::Rect> frontRects;

    for (const auto& element : list) {
        const auto entry = WindowEntry::read(element);
        if (!entry) continue;
        const platform::Rect& b = entry->bounds;

        for (auto& [appPid, record] : apps) {
            const auto seen = record->windows.find(entry->number);
            if (seen == record->windows.end()) continue;
            seen->second->stillExisting = true;
            seen->second->missingFor = 0;
            break;
        }

        const bool isFront = entry->ownerName == frontName || (entry->ownerPID && *entry->ownerPID == pid);
        const bool excluded = std::find(excludedApps.begin(), excludedApps.end(),
                                        entry->ownerName.value_or("")) != excludedApps.end();

        const double menuBar = application.menuBarHeight().value_or(0);
        const double cut = menuBar > kMenuBarCutAbove ? menuBar : 0;
        const platform::Rect screenFrame = screen->frame();
        if (entry->layer == 0 && !excluded && b.height() >= screenFrame.height() - cut &&
            b.width() >= screenFrame.width())
            isFullscreen = true;

        const bool candidate = entry->isOnscreen == 1 &&
                               frame.contains(platform::Point{b.minX(), frame.minY()}) && !excluded &&
                               isFront && meanSide(b) > kMinimumMeanSide;
        if (candidate) {
            // A window is remembered by one display only.
            if (owner)
                if (const auto other = owner->getOtherDisplayWithWindow(*this, entry->number))
                    other->removeWindow(entry->number);
            const bool larger = b.width() >= winnerRect.width() && b.height() >= winnerRect.height();
            const bool accepted = pass.winner ? larger && b.contains(winnerRect) : larger;
            if (!accepted) continue;
            pass.covered = false;
            const double threshold = meanSide(b) * kCoveringShare;
            for (const auto& f : frontRects) {
                if (meanSide(b.intersection(f)) >= threshold) {
                    pass.covered = true;
                    front.timeSelection = 0;
                }
            }
            pass.winner = *entry->dictionary;
            winnerRect = b;
            continue;
        }

        if (entry->name == lowerTitle && entry->isOnscreen == 1) {
            // This program's placeholder: its window number names the current Space.
            pass.spaceId = entry->number;
            currentSpaceId = entry->number;
            if (curPlaceholder) spaces[entry->number] = curPlaceholder;
            continue;
        }
        if (!pass.winner && b != screenFrame && !excluded) frontRects.push_back(b);
    }
}

}  // namespace vantorel
