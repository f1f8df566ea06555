#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/geometry.h"
#include "platform/imaging/image.h"

namespace platform {

class StatusBar;

// How a button fits its image into itself.
enum class ImageScaling {
    ProportionallyDown = 0,
    AxesIndependently = 1,
    None = 2,
    ProportionallyUpOrDown = 3
};

// The mouse events a control sends its action on.
namespace EventMask {
inline constexpr std::uint64_t LeftMouseDown = 1u << 1;
inline constexpr std::uint64_t LeftMouseUp = 1u << 2;
}  // namespace EventMask

// The button of a status-bar item.
class StatusBarButton {
public:
    // The picture shown, with the asset name it was loaded under (empty when none).
    ImageRef image;
    std::string imageName;
    ImageScaling imageScaling = ImageScaling::ProportionallyUpOrDown;
    // The picture is a symbol (a template): only its coverage counts, and the bar draws it in
    // its own foreground colour, as it draws the system's symbols.
    bool imageIsTemplate = false;
    // The action and the name the platform's action dispatch knows it by.
    std::function<void()> action;
    std::string actionName;
    std::uint64_t sendActionOn = EventMask::LeftMouseUp;

    // The user presses or releases the left button on it: the action is sent when the
    // event is one it is sent on.
    void leftMouseDown() { send(EventMask::LeftMouseDown); }
    void leftMouseUp() { send(EventMask::LeftMouseUp); }

private:
    void send(std::uint64_t event) {
        if ((sendActionOn & event) && action) action();
    }
};

// One item of the status bar. It stays in the bar for as long as its owner keeps it.
class StatusItem {
public:
    static constexpr double kVariableLength = -1;
    static constexpr double kSquareLength = -2;

    explicit StatusItem(double length) : length_(length) {}
    StatusItem(const StatusItem&) = delete;
    StatusItem& operator=(const StatusItem&) = delete;

    double length() const { return length_; }
    // Every item made by the status bar has a button.
    StatusBarButton* button() { return &button_; }
    // Where the button stands on the screen now (global points, y up), and the frame of the
    // bar (the panel) it stands in; absent while the bar shows it nowhere or cannot tell.
    std::optional<Rect> buttonFrame() const;
    std::optional<Rect> barFrame() const;

private:
    friend class StatusBar;
    double length_;
    StatusBarButton button_;
    // The bar that made the item; it may go first.
    std::weak_ptr<StatusBar*> bar_;
};

using StatusItemRef = std::shared_ptr<StatusItem>;

// The system status bar: the items of the running programs, in the order they were made.
// It holds its items weakly: an item whose last holder lets it go leaves the bar. Main
// thread only.
//
// A bar that shows its items somewhere (a system tray) learns of them through the hooks.
class StatusBar {
public:
    StatusBar() = default;
    StatusBar(const StatusBar&) = delete;
    StatusBar& operator=(const StatusBar&) = delete;
    virtual ~StatusBar() = default;

    StatusItemRef statusItem(double length);
    // The items still in the bar, oldest first.
    std::vector<StatusItemRef> items() const;
    // Where the bar shows an item's button, and the frame of the panel that holds it (global
    // points, y up); absent when it cannot tell.
    virtual std::optional<Rect> buttonFrame(const StatusItem&) const { return std::nullopt; }
    virtual std::optional<Rect> barFrame(const StatusItem&) const { return std::nullopt; }

protected:
    // A new item. Its maker sets up its button after this returns, so a bar reads what the
    // button shows when it draws it.
    virtual void didAddItem(const StatusItemRef&) {}
    // An item whose last holder let it go, just before it is freed.
    virtual void willRemoveItem(StatusItem&) {}
    // Ends the hooks; a derived bar calls it first thing in its destructor.
    void stopObservingItems() { *self_ = nullptr; }

private:
    // What an item's deleter reaches the bar through; it goes with the bar.
    std::shared_ptr<StatusBar*> self_ = std::make_shared<StatusBar*>(this);
    mutable std::vector<std::weak_ptr<StatusItem>> items_;
};

}  // namespace platform
