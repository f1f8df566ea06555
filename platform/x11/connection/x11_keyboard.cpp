#include "platform/x11/connection/x11_keyboard.h"

// The XKB header names a field `explicit`, a keyword of C++.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <utility>

#include "platform/ui/text_field.h"
#include "platform/x11/connection/x11_connection.h"

namespace platform::x11 {

namespace {

// The locale whose compose table applies: the user's, as the C library would take it from
// the environment; a UTF-8 one where that is C (the text the program types is UTF-8).
std::string composeLocale() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') continue;
        const std::string locale = value;
        if (locale == "C" || locale == "POSIX") break;
        return locale;
    }
    return "en_US.UTF-8";
}

}  // namespace

X11Keyboard::X11Keyboard(X11Connection& connection) : connection_(connection) {
    xcb_connection_t* c = connection.xcb();
    std::uint8_t firstEvent = 0;
    if (!xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &firstEvent,
                                     nullptr))
        return;
    xkbEvents_ = firstEvent;
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context_) return;
    device_ = xkb_x11_get_core_keyboard_device_id(c);
    if (device_ < 0) return;
    // A new keyboard (another device, or the same with other key codes) and a changed map
    // (another layout) both mean the map is read again.
    constexpr std::uint16_t kEvents = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    constexpr std::uint16_t kMapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                                        XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                                        XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                                        XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    xcb_xkb_select_events_details_t details{};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    xcb_xkb_select_events_aux(c, static_cast<xcb_xkb_device_spec_t>(device_), kEvents, 0, 0, kMapParts,
                              kMapParts, &details);
    handler_ = connection.addEventHandler([this](const xcb_generic_event_t& e) { handleEvent(e); });
    readMap();
    composeTable_ =
        xkb_compose_table_new_from_locale(context_, composeLocale().c_str(), XKB_COMPOSE_COMPILE_NO_FLAGS);
    if (!composeTable_)
        composeTable_ =
            xkb_compose_table_new_from_locale(context_, "en_US.UTF-8", XKB_COMPOSE_COMPILE_NO_FLAGS);
    if (composeTable_) compose_ = xkb_compose_state_new(composeTable_, XKB_COMPOSE_STATE_NO_FLAGS);
}

X11Keyboard::~X11Keyboard() {
    if (handler_ != 0) connection_.removeEventHandler(handler_);
    if (compose_) xkb_compose_state_unref(compose_);
    if (composeTable_) xkb_compose_table_unref(composeTable_);
    if (state_) xkb_state_unref(state_);
    if (keymap_) xkb_keymap_unref(keymap_);
    if (context_) xkb_context_unref(context_);
}

void X11Keyboard::readMap() {
    xcb_connection_t* c = connection_.xcb();
    const std::int32_t device = xkb_x11_get_core_keyboard_device_id(c);
    if (device >= 0) device_ = device;
    xkb_keymap* keymap = xkb_x11_keymap_new_from_device(context_, c, device_, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) return;  // the old map stays: better than none
    xkb_state* state = xkb_x11_state_new_from_device(keymap, c, device_);
    if (!state) {
        xkb_keymap_unref(keymap);
        return;
    }
    if (state_) xkb_state_unref(state_);
    if (keymap_) xkb_keymap_unref(keymap_);
    keymap_ = keymap;
    state_ = state;
    if (compose_) xkb_compose_state_reset(compose_);
}

void X11Keyboard::handleEvent(const xcb_generic_event_t& event) {
    if (xkbEvents_ == 0 || (event.response_type & 0x7f) != xkbEvents_) return;
    // Every XKB event has the same number; the second byte tells them apart.
    const auto kind = reinterpret_cast<const std::uint8_t*>(&event)[1];
    if (kind == XCB_XKB_NEW_KEYBOARD_NOTIFY || kind == XCB_XKB_MAP_NOTIFY) readMap();
}

void X11Keyboard::beginEditing(const std::shared_ptr<ui::TextFieldView>& field) {
    if (field_.lock() == field) return;
    endEditing();
    field_ = field;
    original_ = typed_ = field->text.get ? field->text.get() : std::string();
    if (compose_) xkb_compose_state_reset(compose_);
    // Taking the focus begins the field's editing (a press into it has given it already).
    field->focus(field->caret);
}

void X11Keyboard::endEditing() {
    if (const auto field = std::exchange(field_, {}).lock()) field->resignFocus();
}

void X11Keyboard::show() {
    if (const auto field = field_.lock(); field && field->text.set) field->text.set(typed_);
}

std::string X11Keyboard::textOf(const xcb_key_press_event_t& event, std::uint32_t* keysym) {
    if (!state_) return {};
    // The event's modifiers and group stand for the keyboard's state at the press.
    xkb_state_update_mask(state_, event.state & 0xff, 0, 0, 0, 0, (event.state >> 13) & 3);
    if (keysym) *keysym = xkb_state_key_get_one_sym(state_, event.detail);
    char text[64] = {};
    xkb_state_key_get_utf8(state_, event.detail, text, sizeof text);
    return text;
}

std::string X11Keyboard::composed(std::uint32_t keysym, std::string text) {
    // Modifier keys pass through a sequence without a change.
    if (!compose_ || xkb_compose_state_feed(compose_, keysym) == XKB_COMPOSE_FEED_IGNORED) return text;
    switch (xkb_compose_state_get_status(compose_)) {
        case XKB_COMPOSE_NOTHING:
            return text;
        case XKB_COMPOSE_COMPOSING:
            return {};
        case XKB_COMPOSE_CANCELLED:
            // A key that ends no sequence: the sequence and the key type nothing, as everywhere
            // on X.
            xkb_compose_state_reset(compose_);
            return {};
        case XKB_COMPOSE_COMPOSED: {
            char utf8[64] = {};
            xkb_compose_state_get_utf8(compose_, utf8, sizeof utf8);
            if (utf8[0] == '\0')
                xkb_keysym_to_utf8(xkb_compose_state_get_one_sym(compose_), utf8, sizeof utf8);
            xkb_compose_state_reset(compose_);
            return utf8;
        }
    }
    return text;
}

bool X11Keyboard::isEscape(const xcb_key_press_event_t& event) {
    std::uint32_t sym = 0;
    textOf(event, &sym);
    return sym == XKB_KEY_Escape;
}

void X11Keyboard::keyPress(const xcb_key_press_event_t& event) {
    const auto field = field_.lock();
    if (!field) return;
    std::uint32_t sym = 0;
    const std::string own = textOf(event, &sym);
    // The editing keys end a sequence under way.
    const bool editingKey =
        sym == XKB_KEY_Return || sym == XKB_KEY_KP_Enter || sym == XKB_KEY_Escape || sym == XKB_KEY_BackSpace;
    if (editingKey && compose_) xkb_compose_state_reset(compose_);
    switch (sym) {
        case XKB_KEY_Return:
        case XKB_KEY_KP_Enter:
            field_.reset();
            field->type(typed_);
            return;
        case XKB_KEY_Escape:
            typed_ = original_;
            show();
            endEditing();
            return;
        case XKB_KEY_BackSpace:
            // Removes the last character, with all its UTF-8 bytes.
            while (!typed_.empty() && (static_cast<unsigned char>(typed_.back()) & 0xC0) == 0x80)
                typed_.pop_back();
            if (!typed_.empty()) typed_.pop_back();
            show();
            return;
        default:
            break;
    }
    const std::string text = composed(sym, own);
    // Control characters (Tab, Delete, keys with Control held) type nothing.
    if (text.empty() || static_cast<unsigned char>(text[0]) < 0x20 || text == "\x7f") return;
    typed_ += text;
    show();
}

}  // namespace platform::x11
