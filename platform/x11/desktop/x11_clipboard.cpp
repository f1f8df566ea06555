/*
 * Holds the CLIPBOARD selection for the program through a hidden input-only window that the
 * constructor creates and the destructor destroys. setString takes ownership at a server time
 * fetched by an empty property append, and keeps the text together with that time. handleEvent,
 * fed by the connection's event handlers, answers other clients' conversion requests from that
 * text and drops it when a SelectionClear shows ownership is gone. Reading asks the current owner
 * to convert into a property of the hidden window and waits for the notice, unless the program
 * owns the selection itself.
 */
#include "platform/x11/desktop/x11_clipboard.h"

#include <string_view>
#include <vector>

#include "platform/base/output.h"
#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/connection/x11_property.h"
#include "platform/x11/connection/x11_reply.h"

namespace platform::x11 {

namespace {

// The fixed part of a ChangeProperty request, which carries the data after it.
constexpr std::size_t kChangePropertyHeader = 24;
// The most 32-bit units of a converted selection read back at once.
constexpr std::uint32_t kMaxReadUnits = 1u << 24;

}  // namespace

X11Clipboard::X11Clipboard(X11Connection& connection) : connection_(connection) {
    connection_.internAtoms(
        {"CLIPBOARD", "TARGETS", "UTF8_STRING", "INCR", "VANTOREL_TIMESTAMP", "VANTOREL_SELECTION"});
    clipboard_ = connection_.atom("CLIPBOARD");
    xcb_connection_t* c = connection_.xcb();
    window_ = xcb_generate_id(c);
    // The values follow the order of the mask's bits, override-redirect before the event mask, as
    // CreateWindow requires; override-redirect keeps the window manager from taking on the window,
    // and the PropertyNotify events it selects are what serverTime waits for.
    const std::uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(c, 0, window_, connection_.root(), -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    // The handler captures this, so the destructor removes it before anything else.
    handler_ = connection_.addEventHandler([this](const xcb_generic_event_t& e) { handleEvent(e); });
    connection_.flush();
}

X11Clipboard::~X11Clipboard() {
    connection_.removeEventHandler(handler_);
    // The selection goes with its owner's window.
    xcb_destroy_window(connection_.xcb(), window_);
    connection_.flush();
}

std::size_t X11Clipboard::maximumLength() const {
    // The server counts its limit in 4-byte units: a limit of 65535 units gives 262140 bytes, and
    // less the 24-byte header leaves 262116 bytes of text.
    return static_cast<std::size_t>(xcb_get_maximum_request_length(connection_.xcb())) * 4 -
           kChangePropertyHeader;
}

std::optional<xcb_timestamp_t> X11Clipboard::serverTime() const {
    // Appending nothing to a property changes nothing, but the server still reports the
    // change, and with it the time.
    const xcb_atom_t marker = connection_.atom("VANTOREL_TIMESTAMP");
    xcb_change_property(connection_.xcb(), XCB_PROP_MODE_APPEND, window_, marker, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    const auto event = connection_.waitForEvent(
        [&](const xcb_generic_event_t& e) {
            // The top bit of response_type only marks an event sent with SendEvent, so it is
            // masked off before the type is compared.
            if ((e.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
            const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(e);
            return p.window == window_ && p.atom == marker;
        },
        kTimeLimit);
    if (!event) return std::nullopt;
    return reinterpret_cast<const xcb_property_notify_event_t&>(*event).time;
}

bool X11Clipboard::owns() const {
    xcb_connection_t* c = connection_.xcb();
    XcbPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard_), nullptr));
    return owner && owner->owner == window_;
}

bool X11Clipboard::setString(const std::string& text) {
    // Checked before the selection is taken, so an overlong text leaves the ownership and the
    // previous text as they were.
    if (text.size() > maximumLength()) {
        logError("vantorel: the text is too long for the clipboard (" + std::to_string(text.size()) +
                 " bytes; at most " + std::to_string(maximumLength()) + ")");
        return false;
    }
    const auto now = serverTime();
    if (!now) return false;
    // A real server time rather than CurrentTime, so that answer can tell requests from before
    // this moment apart.
    xcb_set_selection_owner(connection_.xcb(), window_, clipboard_, *now);
    // SetSelectionOwner has no reply and the server ignores it when the time is earlier than the
    // selection's last change, so ownership is read back; on failure text_ and ownedSince_ keep
    // their old values.
    if (!owns()) return false;
    text_ = text;
    ownedSince_ = *now;
    return true;
}

void X11Clipboard::clearContents() {
    // Dropping the text first makes answer refuse any request handled from here on.
    text_.reset();
    const auto now = serverTime();
    // Without a server time CurrentTime is sent, which the server replaces with its own current
    // time.
    xcb_set_selection_owner(connection_.xcb(), XCB_WINDOW_NONE, clipboard_, now ? *now : XCB_CURRENT_TIME);
    // Once this returns the server has done it, for every client.
    owns();
}

std::optional<std::string> X11Clipboard::string() const {
    // While owned, text_ is returned directly with no conversion; otherwise the UTF-8 target is
    // tried before STRING.
    if (owns()) return text_;
    if (auto text = convert(connection_.atom("UTF8_STRING"))) return text;
    return convert(XCB_ATOM_STRING);
}

std::optional<std::string> X11Clipboard::convert(xcb_atom_t target) const {
    xcb_connection_t* c = connection_.xcb();
    const xcb_atom_t property = connection_.atom("VANTOREL_SELECTION");
    // The owner writes its answer into the VANTOREL_SELECTION property of the hidden window and
    // then sends a SelectionNotify.
    xcb_convert_selection(c, window_, clipboard_, target, property, XCB_CURRENT_TIME);
    const auto event = connection_.waitForEvent(
        [&](const xcb_generic_event_t& e) {
            if ((e.response_type & 0x7f) != XCB_SELECTION_NOTIFY) return false;
            const auto& n = reinterpret_cast<const xcb_selection_notify_event_t&>(e);
            return n.requestor == window_ && n.selection == clipboard_ && n.target == target;
        },
        kReadLimit);
    if (!event) return std::nullopt;
    // A property of None in the notice means the owner refused the target.
    if (reinterpret_cast<const xcb_selection_notify_event_t&>(*event).property == XCB_ATOM_NONE)
        return std::nullopt;
    const Property answer(XcbPtr<xcb_get_property_reply_t>(xcb_get_property_reply(
        c, xcb_get_property(c, 1, window_, property, XCB_ATOM_ANY, 0, kMaxReadUnits), nullptr)));
    // A text sent in parts (INCR) is not taken: the program only copies short commands.
    if (answer.type() == connection_.atom("INCR")) return std::nullopt;
    return textOf(connection_, answer);
}

void X11Clipboard::handleEvent(const xcb_generic_event_t& event) {
    switch (event.response_type & 0x7f) {
        case XCB_SELECTION_REQUEST: {
            const auto& r = reinterpret_cast<const xcb_selection_request_event_t&>(event);
            if (r.owner == window_ && r.selection == clipboard_) answer(r);
            break;
        }
        case XCB_SELECTION_CLEAR: {
            const auto& e = reinterpret_cast<const xcb_selection_clear_event_t&>(event);
            // A clear from before the program took the selection again is old news.
            if (e.owner == window_ && e.selection == clipboard_ && text_ && !owns()) text_.reset();
            break;
        }
        default:
            break;
    }
}

void X11Clipboard::answer(const xcb_selection_request_event_t& request) {
    xcb_connection_t* c = connection_.xcb();
    // Clients from before ICCCM name no property: the target's name serves.
    const xcb_atom_t property = request.property != XCB_ATOM_NONE ? request.property : request.target;
    const xcb_atom_t targets = connection_.atom("TARGETS");
    const xcb_atom_t utf8 = connection_.atom("UTF8_STRING");
    // A request from before the program owned the selection is not the program's to answer.
    const bool ours = text_ && (request.time == XCB_CURRENT_TIME || request.time >= ownedSince_);
    bool served = false;
    // TARGETS is answered with the three atoms served, as 32-bit items.
    if (ours && request.target == targets) {
        const xcb_atom_t list[] = {targets, utf8, XCB_ATOM_STRING};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32, 3,
                            list);
        served = true;
    } else if (ours && (request.target == utf8 || request.target == XCB_ATOM_STRING)) {
        // STRING gets Latin-1 bytes; a text with a character outside Latin-1, or one too long for
        // a single request, is refused.
        const auto bytes = request.target == utf8 ? text_ : utf8ToLatin1(*text_);
        if (bytes && bytes->size() <= maximumLength()) {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, request.target, 8,
                                static_cast<std::uint32_t>(bytes->size()), bytes->data());
            served = true;
        }
    }
    // A notice goes out in every case, with property None when nothing was written, so the
    // requestor learns of a refusal too.
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = served ? property : xcb_atom_t{XCB_ATOM_NONE};
    // An empty event mask sends the event to the client that created the requestor window.
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
    connection_.flush();
}

// Bytes below 0x80 pass through unchanged; C3 A9 gives ((0xC3 & 3) << 6) | (0xA9 & 0x3F) = 0xE9,
// and C2 A0 gives 0xA0. Any other lead byte, a C2 or C3 at the very end, or one not followed by a
// continuation byte makes the whole result absent.
std::optional<std::string> X11Clipboard::utf8ToLatin1(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        // Two-byte forms of U+0080 to U+00FF are the only others Latin-1 has.
        if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if ((next & 0xC0) == 0x80) {
                out += static_cast<char>(((c & 0x03) << 6) | (next & 0x3F));
                ++i;
                continue;
            }
        }
        return std::nullopt;
    }
    return out;
}

}  // namespace platform::x11
