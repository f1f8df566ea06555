#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/geometry.h"
#include "platform/base/value.h"
#include "platform/desktop/color.h"
#include "platform/imaging/image.h"
#include "src/windowmodel/app_windows.h"

namespace vantorel {

// The window model's record of one window that was chosen as its application's working
// window (Display::AppWindows::Window): its last window-list entry, its preview and average
// colour, its credits, whether the last check saw it, and the Space it was chosen on. Kept
// in its application's windows map under its window number. Main thread only.
class Display::AppWindowsWindow {
public:
    // The window number of the strip's icon-card window.
    static constexpr std::int64_t kIconCardId = -1;
    // The side of the icon card's tile.
    static constexpr double kIconCardSide = 256;

    // A record of window `id` of `app`; with an entry, refreshed from it, otherwise titled
    // after the application.
    static std::shared_ptr<AppWindowsWindow> make(const std::shared_ptr<AppWindows>& app, std::int64_t id,
                                                  const std::optional<platform::Dictionary>& winDict);
    // The card that shows an application by its icon: not kept in any windows map.
    static std::shared_ptr<AppWindowsWindow> makeIconCard(const std::shared_ptr<AppWindows>& app);

    // --- fields, in declaration order ---
    // The owning application; cleared when the window is dropped from it or it is dropped.
    std::weak_ptr<AppWindows> app;
    const std::int64_t id;
    std::optional<platform::Dictionary> winDict;
    bool isFakeWin = false;
    platform::Date lastShotTime{0};
    platform::ImageRef lastPreview;
    // The window-list bounds at the last preview (top-left origin, y downwards).
    std::optional<platform::Rect> lastRect;
    // Where the last preview was cut from: the captured frame's number (when the frame
    // had one), the rectangle of its pixels and the strip depth it was scaled for.
    struct PreviewSource {
        std::uint64_t frame = 0;
        platform::Rect cut;
        double depth = 0;
    };
    std::optional<PreviewSource> previewSource;
    platform::Color avgPixel = platform::Color::black();
    double avgSelect = 0;
    double avgTime = 0.0;
    std::string appTitle;
    std::string winTitle;
    bool stillExisting = true;
    bool inUsing = false;
    std::int64_t missingFor = 0;
    double widthHeightRatio = 1.0;
    bool isFullscreen = false;
    std::int64_t spaceId = -1;

    // --- operations ---
    // Stores the entry; refreshes the owner name (and the application's title) when the
    // entry has one as text, and the window title ("" without one).
    void updateDict(const platform::Dictionary& entry);
    // Brightness of the average colour; 0.5 for the icon card.
    double avgLight() const;

    AppWindowsWindow(const std::shared_ptr<AppWindows>& owner, std::int64_t number);
};

}  // namespace vantorel
