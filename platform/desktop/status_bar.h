#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/imaging/image.h"

namespace platform {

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

private:
    double length_;
    StatusBarButton button_;
};

using StatusItemRef = std::shared_ptr<StatusItem>;

// The system status bar: the items of the running programs, in the order they were made.
// It holds its items weakly: an item whose last holder lets it go leaves the bar. Main
// thread only.
class StatusBar {
public:
    StatusItemRef statusItem(double length);
    // The items still in the bar, oldest first.
    std::vector<StatusItemRef> items() const;

private:
    mutable std::vector<std::weak_ptr<StatusItem>> items_;
};

}  // namespace platform
