/*
 * Opens one xcb connection, settles on the screen its display name chose and keeps that root's
 * size current, then reads and dispatches events either from the run loop's watch on the
 * descriptor or through waitForEvent. waitForEvent keeps the events it does not want in held_, and
 * both dispatch calls drain held_ before reading anything new, so handlers still see events in
 * their order of arrival. Atoms are cached in atoms_, one round trip per batch of names.
 * checkConnection sets lost_ once, detaches from the loop and calls the lost handler; after that,
 * dispatching, flushing and waiting return at once.
 */
#include "platform/x11/connection/x11_connection.h"

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "platform/runloop/run_loop.h"

namespace platform::x11 {

namespace {

// The default lost handler: one prefixed line on standard error, then the process ends with status
// 1.
void printAndExit(const std::string& why) {
    std::fprintf(stderr, "vantorel: %s\n", why.c_str());
    std::exit(1);
}

}  // namespace

// xcb_connect writes the screen the display name asked for into screenNumber. The connection is
// disconnected and nulled before each throw, because the destructor does not run for a constructor
// that throws.
X11Connection::X11Connection(const char* display) : lostHandler_(printAndExit) {
    int screenNumber = 0;
    connection_ = xcb_connect(display, &screenNumber);
    // Used only in messages: the given name, else DISPLAY, else empty.
    const char* shown = display != nullptr ? display : std::getenv("DISPLAY");
    displayName_ = shown != nullptr ? shown : "";
    if (const int code = xcb_connection_has_error(connection_); code != 0) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        throw X11Error("cannot open the X display \"" + displayName_ +
                       "\": " + describeConnectionError(code));
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // Steps to the chosen screen; rem reaching 0 means the number is past the last root.
    for (int i = 0; it.rem > 0 && i < screenNumber; ++i) xcb_screen_next(&it);
    if (it.rem == 0) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        throw X11Error("the X display \"" + displayName_ + "\" has no screen " +
                       std::to_string(screenNumber));
    }
    screen_ = it.data;
    rootWidth_ = screen_->width_in_pixels;
    rootHeight_ = screen_->height_in_pixels;
    // The root's size is followed from here on; the size read just now is checked once,
    // since it may have changed between the setup and this selection.
    selectRootEvents(XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    // A null reply, as on a broken connection, leaves the size the setup gave.
    XcbPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, root()), nullptr));
    if (geometry) {
        rootWidth_ = geometry->width;
        rootHeight_ = geometry->height;
    }
    screenNumber_ = screenNumber;
}

X11Connection::~X11Connection() {
    detach();
    if (connection_ != nullptr) xcb_disconnect(connection_);
}

// A linear search over every allowed depth and each of its visuals; the first match wins.
std::optional<X11Connection::Visual> X11Connection::visual(xcb_visualid_t id) const {
    for (auto d = xcb_screen_allowed_depths_iterator(screen_); d.rem > 0; xcb_depth_next(&d))
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v))
            if (v.data->visual_id == id) return Visual{v.data, d.data->depth};
    return std::nullopt;
}

// Ids this client made share the base once the mask bits are cleared: with base 0x04000000 and
// mask 0x001FFFFF, window 0x04000123 gives 0x04000000 and is ours.
bool X11Connection::ownsWindow(xcb_window_t window) const {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    return window != XCB_WINDOW_NONE && (window & ~setup->resource_id_mask) == setup->resource_id_base;
}

void X11Connection::sendClientMessage(xcb_window_t destination, xcb_window_t window, xcb_atom_t type,
                                      std::initializer_list<std::uint32_t> data) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    std::size_t i = 0;
    // Values past data32's five slots are dropped; slots not given stay zero from the
    // value-initialization of message.
    for (const std::uint32_t value : data)
        if (i < std::size(message.data.data32)) message.data.data32[i++] = value;
    const std::uint32_t mask = destination == root()
                                   ? XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT
                                   : XCB_EVENT_MASK_NO_EVENT;
    xcb_send_event(connection_, 0, destination, mask, reinterpret_cast<const char*>(&message));
}

std::string X11Connection::describeConnectionError(int code) {
    switch (code) {
        case XCB_CONN_ERROR:
            return "the connection to the X server was lost or refused";
        case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
            return "the X server lacks an extension this program needs";
        case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
            return "out of memory while talking to the X server";
        case XCB_CONN_CLOSED_REQ_LEN_EXCEED:
            return "a request was longer than the X server accepts";
        case XCB_CONN_CLOSED_PARSE_ERR:
            return "the display name could not be parsed";
        case XCB_CONN_CLOSED_INVALID_SCREEN:
            return "the display has no such screen";
        default:
            return "the connection to the X server failed (code " + std::to_string(code) + ")";
    }
}

// A cached name costs no round trip. A refused one is not cached, so it yields XCB_ATOM_NONE now
// and is asked again on its next use.
xcb_atom_t X11Connection::atom(std::string_view name) {
    const std::string key(name);
    if (const auto it = atoms_.find(key); it != atoms_.end()) return it->second;
    internAtoms({name});
    const auto it = atoms_.find(key);
    return it != atoms_.end() ? it->second : xcb_atom_t{XCB_ATOM_NONE};
}

// Every request goes out before any reply is awaited, so the whole list costs one round trip. A
// name given twice is asked twice, and both replies store the same atom.
void X11Connection::internAtoms(std::initializer_list<std::string_view> names) {
    std::vector<std::pair<std::string, xcb_intern_atom_cookie_t>> asked;
    for (const std::string_view name : names) {
        if (atoms_.count(std::string(name)) != 0) continue;
        asked.emplace_back(
            std::string(name),
            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data()));
    }
    for (auto& [name, cookie] : asked) {
        XcbPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection_, cookie, nullptr));
        // A refused name is not kept: the next use asks again.
        if (reply) atoms_[name] = reply->atom;
    }
}

// A null reply, for an unknown atom or a lost connection, gives the empty string.
std::string X11Connection::atomName(xcb_atom_t atom) {
    XcbPtr<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atom), nullptr));
    if (!reply) return {};
    return std::string(xcb_get_atom_name_name(reply.get()),
                       static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
}

// The ids come from the counter addBeforeWait also uses, so the two kinds never share an id and
// none is reused.
std::uint64_t X11Connection::addEventHandler(EventHandler handler) {
    const std::uint64_t id = ++nextHandler_;
    handlers_.emplace(id, std::make_shared<EventHandler>(std::move(handler)));
    return id;
}

void X11Connection::removeEventHandler(std::uint64_t id) { handlers_.erase(id); }

void X11Connection::dispatch(const xcb_generic_event_t& event) {
    // Masking with 0x7f clears the sent-event bit, so input events sent by other clients also move
    // inputTime_.
    switch (event.response_type & 0x7f) {
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE:
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE:
            // The four events share their layout up to the time.
            inputTime_ = reinterpret_cast<const xcb_button_press_event_t&>(event).time;
            inputAt_ = std::chrono::steady_clock::now();
            break;
        default:
            break;
    }
    // The root's own size, before any handler looks at it. Only the server's word counts: a
    // client may send a root ConfigureNotify of its own (bit 0x80 of the type).
    if (event.response_type == XCB_CONFIGURE_NOTIFY) {
        const auto& e = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
        if (e.window == root() && e.event == root()) {
            rootWidth_ = e.width;
            rootHeight_ = e.height;
        }
    }
    // A handler may add or remove handlers while it runs: walk a copy.
    std::vector<std::shared_ptr<EventHandler>> handlers;
    handlers.reserve(handlers_.size());
    for (const auto& [id, h] : handlers_) handlers.push_back(h);
    // Each shared_ptr keeps its handler alive through the call, so a handler removed by an earlier
    // one still sees this event; one added now sees only later events.
    for (const auto& h : handlers) (*h)(event);
}

void X11Connection::selectRootEvents(std::uint32_t mask) {
    // A mask already selected sends no request.
    if ((rootMask_ | mask) == rootMask_) return;
    rootMask_ |= mask;
    xcb_change_window_attributes(connection_, root(), XCB_CW_EVENT_MASK, &rootMask_);
}

bool X11Connection::dispatchHeld() {
    bool any = false;
    // Each event leaves held_ before its handlers run, so a handler that calls waitForEvent finds
    // a consistent queue.
    while (!held_.empty()) {
        const XcbPtr<xcb_generic_event_t> event = std::move(held_.front());
        held_.pop_front();
        any = true;
        dispatch(*event);
    }
    return any;
}

// xcb_poll_for_event also reads the socket, unlike the queued variant in dispatchQueued.
bool X11Connection::dispatchPending() {
    if (lost_) return false;
    bool any = dispatchHeld();
    while (XcbPtr<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) {
        any = true;
        dispatch(*event);
    }
    checkConnection();
    return any;
}

bool X11Connection::dispatchQueued() {
    if (lost_) return false;
    // Flushed first: while xcb writes it also reads what the server sent meanwhile into its
    // queue, where the descriptor no longer shows it. What the handlers send is flushed on
    // the next call, which the loop makes before it sleeps because this one dispatched.
    flush();
    bool any = dispatchHeld();
    while (XcbPtr<xcb_generic_event_t> event{xcb_poll_for_queued_event(connection_)}) {
        any = true;
        dispatch(*event);
    }
    return any;
}

XcbPtr<xcb_generic_event_t> X11Connection::waitForEvent(
    const std::function<bool(const xcb_generic_event_t&)>& wanted, std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    // Held events come first: one that was read earlier and is wanted is handed over without
    // touching the socket.
    for (auto it = held_.begin(); it != held_.end(); ++it) {
        if (!wanted(**it)) continue;
        XcbPtr<xcb_generic_event_t> event = std::move(*it);
        held_.erase(it);
        return event;
    }
    // Flushed so that the request whose answer the caller waits for actually reaches the server.
    flush();
    while (!lost_) {
        while (XcbPtr<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) {
            if (wanted(*event)) return event;
            held_.push_back(std::move(event));
        }
        if (!checkConnection()) break;
        // Rounding up means, for example, that 0.4 ms left becomes a 1 ms poll instead of 0 and a
        // busy spin until the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        // The result of poll is not checked: a wakeup, a timeout or an interruption all lead back
        // to draining events and testing the clock.
        pollfd p{xcb_get_file_descriptor(connection_), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(left.count()));
    }
    return nullptr;
}

void X11Connection::flush() {
    if (lost_) return;
    if (xcb_flush(connection_) <= 0) checkConnection();
}

// Once lost it returns false at every call without running the handler again. It detaches before
// calling the handler, so the loop stops watching a dead descriptor even if the handler does not
// end the process.
bool X11Connection::checkConnection() {
    if (lost_) return false;
    const int code = xcb_connection_has_error(connection_);
    if (code == 0) return true;
    lost_ = true;
    detach();
    if (lostHandler_) lostHandler_(describeConnectionError(code) + " (display \"" + displayName_ + "\")");
    return false;
}

void X11Connection::attach(RunLoop& loop) {
    // Detaching first removes any watch on a previous loop, so the connection is watched by one
    // loop at a time.
    detach();
    loop_ = &loop;
    watch_ = loop.watchDescriptor(
        xcb_get_file_descriptor(connection_), [this] { dispatchPending(); },
        [this] {
            // The before-wait callback reports whether anything happened, in events or in blocks
            // that sent requests, so that the loop calls it again and flushes those requests
            // before sleeping.
            bool any = dispatchQueued();
            // Copied: a block may add or remove blocks.
            const auto blocks = beforeWait_;
            for (const auto& [id, block] : blocks)
                if (!lost_ && beforeWait_.contains(id) && (*block)()) any = true;
            return any;
        });
}

std::uint64_t X11Connection::addBeforeWait(std::function<bool()> block) {
    const std::uint64_t id = ++nextHandler_;
    beforeWait_.emplace(id, std::make_shared<std::function<bool()>>(std::move(block)));
    return id;
}

void X11Connection::removeBeforeWait(std::uint64_t id) { beforeWait_.erase(id); }

void X11Connection::detach() {
    if (loop_ == nullptr) return;
    loop_->unwatchDescriptor(watch_);
    loop_ = nullptr;
    watch_ = 0;
}

// first_event is read only when the server reports the extension present; otherwise absent.
std::optional<std::uint8_t> X11Connection::extensionEventBase(xcb_extension_t* extension) {
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(connection_, extension);
    if (data == nullptr || data->present == 0) return std::nullopt;
    return data->first_event;
}

}  // namespace platform::x11
