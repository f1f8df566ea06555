#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/window_system.h"
#include "platform/desktop/workspace.h"
#include "platform/sim/sim_desktop.h"
#include "platform/ui/pointer_delivery.h"

namespace platform::sim {

// The window server of the simulated desktop as one process of the program sees it. Each
// window of the program gets a number (from kFirstWindowNumber on, skipping numbers that
// the desktop's windows use) and, while it is ordered in, an entry among the desktop's
// windows: owner pid 1000 "Vantorel", its title as the window name, its level as the layer,
// its frame flipped into window-list space.
//
// Spaces: a window belongs to the Space that was current when it was ordered in (or to
// every Space with CanJoinAllSpaces) and is listed only while that Space is current. A
// window that stays ordered in keeps its Space; one ordered out or closed belongs to none
// until it is ordered in again, on the Space active then.
// Ordering a window of another Space front, or making it key, while the program is the
// active application switches to that Space; the desktop posts the Space-change
// notification on the main loop, as the system does.
//
// Mouse buttons: a press goes to the deepest view under the pointer (that takes it) in the
// front-most window of the program that is on screen and holds the pointer; the pointer's
// moves while the button is held and the release go to the view that took the press, each
// with the location in that view's bounds. The scroll wheel goes to the view under the
// pointer in that window, which passes it on to the first view that scrolls.
//
// Activation: when the program stops being the active application, its key and main
// windows resign (a block on the main loop, as the system delivers it) and its windows that
// hide on deactivation leave the screen until it is active again.
class SimWindowSystem final : public WindowSystem {
public:
    static constexpr std::uint32_t kFirstWindowNumber = 9000;
    // The system's window-background colour (a light grey).
    static constexpr Color kWindowBackground{0.925, 0.925, 0.925, 1};

    explicit SimWindowSystem(SimDesktop& desktop);
    ~SimWindowSystem() override;
    SimWindowSystem(const SimWindowSystem&) = delete;
    SimWindowSystem& operator=(const SimWindowSystem&) = delete;

    std::optional<Color> windowBackgroundColor() const override { return background_; }
    // Absent: the colour has no red-green-blue form.
    void setWindowBackgroundColor(std::optional<Color> c) { background_ = c; }
    WindowRef keyWindow() const override { return strong(key_); }
    WindowRef mainWindow() const override { return strong(main_); }
    std::vector<WindowRef> orderedWindows() const override;

    // The Space a window belongs to: absent while it is not ordered in and for a window on
    // every Space.
    std::optional<int> spaceOf(const Window& window) const;
    // Every window of the program that still exists, in the order of their numbers.
    std::vector<const Window*> allWindows() const;

    std::uint32_t join(Window& window) override;
    void leave(Window& window) override;
    void orderFront(Window& window) override;
    void orderBack(Window& window) override;
    void orderOut(Window& window) override;
    void makeKey(Window& window) override;
    void close(Window& window) override;
    void changed(Window& window) override;

private:
    struct Record {
        Window* window = nullptr;
        std::optional<int> space;
        bool hiddenByDeactivation = false;
        WindowRef retained;  // held while ordered in, as the system keeps a shown window
    };

    Record* find(const Window& w);
    bool programActive() const;
    bool onDesktop(const Window& w) const;
    SimWindow entryFor(const Window& w, const Record& r) const;
    void orderIn(Window& w, bool front);
    void removeFromDesktop(const Window& w);
    void switchToSpaceOf(const Record& r);
    void frontChanged();
    void syncActivation();

    SimDesktop& desktop_;
    std::map<std::uint32_t, Record> records_;
    std::uint32_t next_ = kFirstWindowNumber;
    Window* key_ = nullptr;
    Window* main_ = nullptr;
    std::optional<Color> background_ = kWindowBackground;
    bool announcedActive_ = false;  // the state the last queued sync was for
    std::shared_ptr<SimWindowSystem*> self_;
    ObserverTokenRef frontToken_;
    ObserverTokenRef buttonToken_;
    ObserverTokenRef motionToken_;
    ObserverTokenRef wheelToken_;
    // The window that took the last press, and its views' share of the pointer.
    std::weak_ptr<Window> pressedWindow_;
    ui::PointerDelivery delivery_;
    // The front-most window of the program on screen that holds `location` (global points).
    WindowRef windowAt(Point location) const;
    void buttonChanged(const ButtonEvent& event);
    void pointerMoved(Point location);
};

// One line per window of the program, by number, for dumps:
// `window number=N title="..." level=L frame=x,y,w,h space=S|all|none visible=0|1 key=0|1
// main=0|1 [closed]`.
std::vector<std::string> describeProgramWindows(const SimWindowSystem& windows);

}  // namespace platform::sim
