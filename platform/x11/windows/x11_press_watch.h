#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace platform::x11 {

class X11Connection;

// Tells of every button press on the server, whichever window it lands in and whoever holds
// the pointer, without taking anything from anyone: XInput 2's raw press events on the root,
// which the server sends to every client that asks for them. A pop-up closes on a press
// outside it this way while the pointer stays free for other clients (a screen locker must be
// able to grab it at any time).
//
// Raw events carry no place: `pressed` reads where the pointer is when it runs. Only the
// primary, middle and secondary buttons count; the wheel does not.
class X11PressWatch {
public:
    X11PressWatch(X11Connection& connection, std::function<void()> pressed);
    ~X11PressWatch();
    X11PressWatch(const X11PressWatch&) = delete;
    X11PressWatch& operator=(const X11PressWatch&) = delete;

    // Starts or stops telling (a request only when that changes).
    void watch(bool on);
    // The server offers raw events (XInput 2.1 or later).
    bool available() const { return opcode_.has_value(); }

private:
    void handleEvent(const xcb_generic_event_t& event);
    void select(bool on);

    X11Connection& connection_;
    std::function<void()> pressed_;
    std::uint64_t handler_ = 0;
    std::optional<std::uint8_t> opcode_;
    bool watching_ = false;
};

}  // namespace platform::x11
