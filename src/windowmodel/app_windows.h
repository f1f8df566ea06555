#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/value.h"
#include "platform/desktop/running_application.h"
#include "src/engine/display.h"
#include "src/windowmodel/ordering.h"

namespace vantorel {

// The window model's record of one application on one display: the windows that were
// chosen as its working window, its credits and its place in the order of applications.
// Kept in Display::apps under its process id. Main thread only.
class Display::AppWindows : public std::enable_shared_from_this<Display::AppWindows> {
public:
    // The record of one chosen window (app_window.h).
    using Window = Display::AppWindowsWindow;

    // A record for `runningApp` on `display`, ordered by the time of its creation.
    static std::shared_ptr<AppWindows> make(platform::RunningApplicationRef runningApp,
                                            const std::shared_ptr<Display>& display);

    // --- fields, in declaration order ---
    // Written by the strip: shown with a preview card, and shown at all.
    bool considered = true;
    bool appeared = true;
    const platform::RunningApplicationRef runningApp;
    // Back-link to the display whose apps map holds the record.
    const std::weak_ptr<Display> display;
    // The owner name last read from one of its windows' entries.
    std::string title;
    std::map<std::int64_t, std::shared_ptr<Window>> windows;
    // Credits, and the ordering key they move.
    double avgSelect = 0;
    double avgTime = 0;
    // Consecutive window checks with this application in front.
    std::int64_t timeSelection = 0;
    const std::int32_t id;
    // The last result of getOrderedWindows, consumed by clearUnusedWindows.
    std::optional<Ordering<Window>> lastOrderedDict;

    // --- operations ---
    // The window of that entry (refreshed from it), created when asked; none when the entry
    // has no whole window number, or when it is unknown and `create` is false.
    std::shared_ptr<Window> getWindow(const platform::Dictionary& winDict, bool create);
    // The windows by avgTime, smallest first (never-credited windows share the key 0 and
    // leave one of them); kept in lastOrderedDict.
    Ordering<Window> getOrderedWindows();
    // Drops the least recently credited windows of lastOrderedDict while more than two
    // remain; the count is taken anew after every drop.
    void clearUnusedWindows();
    // Drops every window.
    void destroyWindows();
    // Brings the application to the front: at once while the strip is in, through the
    // closing strip and a Space switch to `win`'s Space while it is out.
    void activate(const std::shared_ptr<Window>& win, bool force);

private:
    AppWindows(platform::RunningApplicationRef app, const std::shared_ptr<Display>& owner);
};

}  // namespace vantorel
