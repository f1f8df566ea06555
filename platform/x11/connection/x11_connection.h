#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/x11/connection/x11_reply.h"

namespace platform {
class RunLoop;
}

namespace platform::x11 {

// The connection could not be made; the message says why, in one line.
class X11Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One connection to an X server and its first screen: the atoms met so far, the event
// handlers, and what happens when the server goes away.
//
// Events are read and dispatched on the thread of the run loop the connection is attached
// to: whenever the connection's descriptor has data, and before the loop goes to sleep
// (replies read in between may have brought events along; requests sent without a reply
// are flushed then). An X error of a request sent without asking for its reply arrives as an
// event too; the handlers see it (response type 0) and it is otherwise ignored: windows of
// other programs may vanish at any time.
//
// When the connection breaks, the lost handler runs once, on the loop thread, with a line
// that says why; by default it prints that line to standard error and ends the process with
// status 1.
class X11Connection {
public:
    using EventHandler = std::function<void(const xcb_generic_event_t&)>;
    using LostHandler = std::function<void(const std::string& why)>;

    // Connects to `display` (null: the DISPLAY variable). Throws X11Error when that fails.
    explicit X11Connection(const char* display = nullptr);
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;
    ~X11Connection();

    xcb_connection_t* xcb() const { return connection_; }
    // The screen the display name chose (":0.1" is the second), as the server described it
    // at connect time: its size there is that of the moment of connecting.
    const xcb_screen_t& screen() const { return *screen_; }
    xcb_window_t root() const { return screen_->root; }
    // The root window's size in pixels now: the screen grows and shrinks with the monitors
    // (RandR resizes it and tells of it with a ConfigureNotify of the root).
    int rootWidth() const { return rootWidth_; }
    int rootHeight() const { return rootHeight_; }
    // A visual of that screen and its depth; absent when the screen has no such visual.
    struct Visual {
        const xcb_visualtype_t* type = nullptr;
        std::uint8_t depth = 0;
    };
    std::optional<Visual> visual(xcb_visualid_t id) const;
    std::optional<Visual> rootVisual() const { return visual(screen_->root_visual); }
    // Whether the window was made on this connection (its id is one of the connection's).
    bool ownsWindow(xcb_window_t window) const;
    // The number of that screen on the display (":0.1" is screen 1).
    int screenNumber() const { return screenNumber_; }
    // The name this connection was opened with (":3").
    const std::string& displayName() const { return displayName_; }

    // The atom of that name, interned on first use and kept; XCB_ATOM_NONE when the server
    // refuses. Interning several names at once costs one round trip.
    xcb_atom_t atom(std::string_view name);
    void internAtoms(std::initializer_list<std::string_view> names);
    // The name of an atom, empty when it has none.
    std::string atomName(xcb_atom_t atom);

    // Every handler sees every event, in the order of arrival. Returns an id for removal.
    std::uint64_t addEventHandler(EventHandler handler);
    void removeEventHandler(std::uint64_t id);

    // Adds to the events this connection asks of the root window (the masks of every
    // service together).
    void selectRootEvents(std::uint32_t mask);

    // Sends a client message of 32-bit values about `window` to `destination`. Sent to the
    // root, it goes to the window manager (with SubstructureRedirect and SubstructureNotify,
    // as the EWMH requests are); sent elsewhere, to the destination's owner alone.
    void sendClientMessage(xcb_window_t destination, xcb_window_t window, xcb_atom_t type,
                           std::initializer_list<std::uint32_t> data);

    // Reads what the server sent and dispatches every event that has arrived; true when
    // there was one. Checks the connection afterwards.
    bool dispatchPending();
    // Flushes the requests sent so far and dispatches the events already read (also those
    // read while flushing); true when there was an event.
    bool dispatchQueued();
    void flush();

    // Waits up to `limit` on the real clock for the first event that `wanted` accepts and
    // hands it over; null when the limit passed or the connection broke. Every other event
    // read meanwhile is held back and dispatched, in order, by the next dispatch: a caller
    // that needs an answer before it returns (the content of a selection) holds up other
    // work no longer than the limit and runs no handler while it waits.
    XcbPtr<xcb_generic_event_t> waitForEvent(const std::function<bool(const xcb_generic_event_t&)>& wanted,
                                             std::chrono::milliseconds limit);

    // Runs each time the loop is about to wait, after the events read so far were
    // dispatched; true when it sent requests, which are then flushed (and what the server
    // sent meanwhile dispatched) before the wait. For work that gathers what a turn of the
    // loop changed (drawing the windows). Returns an id for removal.
    std::uint64_t addBeforeWait(std::function<bool()> block);
    void removeBeforeWait(std::uint64_t id);

    // Waits on the loop (a real clock) for the server, as described above.
    void attach(RunLoop& loop);
    void detach();

    // True once the connection is broken; then every request fails and replies are absent.
    bool isLost() const { return lost_; }
    void setLostHandler(LostHandler handler) { lostHandler_ = std::move(handler); }
    // Looks at the connection's state and runs the lost handler when it broke (once).
    // Callers that got no reply use it to tell a refused request from a broken connection.
    bool checkConnection();
    // The line that says why a connection broke, for xcb's error code.
    static std::string describeConnectionError(int code);

    // The time that requests made for the user (activation, focus) carry: the server time of
    // the user's last press, release or key that this connection read, when it arrived
    // moments ago (within kInputCause), as the request then follows from it; else the
    // server's time now, read with a round trip. Never CurrentTime: window managers refuse
    // activations that carry no time, or weigh them as the oldest.
    static constexpr std::chrono::milliseconds kInputCause{2000};
    xcb_timestamp_t userTime();
    // Counts the requests to activate a window, so that a later step can tell whether
    // another one was made meanwhile.
    void noteActivationRequest(xcb_window_t window) {
        ++activationRequests_;
        activated_ = window;
        activatedAt_ = std::chrono::steady_clock::now();
    }
    std::uint64_t activationRequests() const { return activationRequests_; }
    // The window last asked to be activated, while the answer may still come (kInputCause).
    xcb_window_t pendingActivation() const {
        return std::chrono::steady_clock::now() < activatedAt_ + kInputCause ? activated_
                                                                             : xcb_window_t{XCB_WINDOW_NONE};
    }
    // The first event number of an extension, absent when the server lacks it.
    std::optional<std::uint8_t> extensionEventBase(xcb_extension_t* extension);

private:
    void dispatch(const xcb_generic_event_t& event);
    bool dispatchHeld();

    xcb_connection_t* connection_ = nullptr;
    const xcb_screen_t* screen_ = nullptr;
    int screenNumber_ = 0;
    std::string displayName_;
    std::unordered_map<std::string, xcb_atom_t> atoms_;
    std::map<std::uint64_t, std::shared_ptr<EventHandler>> handlers_;
    std::uint64_t nextHandler_ = 0;
    std::map<std::uint64_t, std::shared_ptr<std::function<bool()>>> beforeWait_;
    std::deque<XcbPtr<xcb_generic_event_t>> held_;
    RunLoop* loop_ = nullptr;
    std::uint64_t watch_ = 0;
    std::uint32_t rootMask_ = 0;
    int rootWidth_ = 0;
    int rootHeight_ = 0;
    bool lost_ = false;
    LostHandler lostHandler_;
    xcb_timestamp_t inputTime_ = XCB_CURRENT_TIME;
    std::chrono::steady_clock::time_point inputAt_{};
    xcb_window_t clockWindow_ = XCB_WINDOW_NONE;  // a property of it changed tells the time
    std::uint64_t activationRequests_ = 0;
    xcb_window_t activated_ = XCB_WINDOW_NONE;
    std::chrono::steady_clock::time_point activatedAt_{};
};

}  // namespace platform::x11
