/*
 * Turns X key presses into edits of one text field at a time, using an xkbcommon keymap and state
 * read from the server's core keyboard. beginEditing copies the field's text into both the working
 * text and a saved copy. Each keyPress works on the working text and pushes it back into the field
 * through show(). Return hands the text to the field's type(), and Escape restores the saved copy
 * before resigning focus. Without a keyboard state, textOf yields nothing, so no key edits the
 * text.
 */
#include "platform/x11/x11_keyboard.h"

#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/ui/text_field.h"
#include "platform/x11/x11_connection.h"

namespace platform::x11 {

// Each failed step returns early and leaves the later pointers null, so a partial setup reads as
// not ready and the destructor releases only what was made.
X11Keyboard::X11Keyboard(X11Connection& connection) {
    xcb_connection_t* c = connection.xcb();
    if (!xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr,
                                     nullptr))
        return;
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context_) return;
    const std::int32_t device = xkb_x11_get_core_keyboard_device_id(c);
    // A negative id means the server reported no core keyboard device.
    if (device < 0) return;
    keymap_ = xkb_x11_keymap_new_from_device(context_, c, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    // The state is made only from a keymap, so a non-null state_ alone tells that both exist.
    if (keymap_) state_ = xkb_x11_state_new_from_device(keymap_, c, device);
}

X11Keyboard::~X11Keyboard() {
    if (state_) xkb_state_unref(state_);
    if (keymap_) xkb_keymap_unref(keymap_);
    if (context_) xkb_context_unref(context_);
}

void X11Keyboard::beginEditing(const std::shared_ptr<ui::TextFieldView>& field) {
    // Beginning again on the field already being edited keeps what was typed. A different field
    // first ends the current editing, which resigns its focus.
    if (field_.lock() == field) return;
    endEditing();
    field_ = field;
    // A field without a getter starts from an empty string. The copy in original_ is what Escape
    // puts back.
    original_ = typed_ = field->text.get ? field->text.get() : std::string();
    // Taking the focus begins the field's editing (a press into it has given it already).
    field->focus(field->caret);
}

void X11Keyboard::endEditing() {
    // field_ is emptied before resignFocus runs, so the keyboard already reports no editing during
    // that call, and a second endEditing does nothing.
    if (const auto field = std::exchange(field_, {}).lock()) field->resignFocus();
}

void X11Keyboard::show() {
    // The text reaches the field only through its setter. With no setter, typing still changes
    // typed_ but nothing is shown.
    if (const auto field = field_.lock(); field && field->text.set) field->text.set(typed_);
}

std::string X11Keyboard::textOf(const xcb_key_press_event_t& event, std::uint32_t* keysym) {
    if (!state_) return {};
    // The event's modifiers and group stand for the keyboard's state at the press.
    xkb_state_update_mask(state_, event.state & 0xff, 0, 0, 0, 0, (event.state >> 13) & 3);
    if (keysym) *keysym = xkb_state_key_get_one_sym(state_, event.detail);
    char text[64] = {};
    // A key with no text leaves the zeroed buffer as it is, so the result is an empty string.
    xkb_state_key_get_utf8(state_, event.detail, text, sizeof text);
    return text;
}

bool X11Keyboard::isEscape(const xcb_key_press_event_t& event) {
    std::uint32_t sym = 0;
    // Only the keysym is wanted here, so the text is dropped.
    textOf(event, &sym);
    return sym == XKB_KEY_Escape;
}

void X11Keyboard::keyPress(const xcb_key_press_event_t& event) {
    const auto field = field_.lock();
    if (!field) return;
    std::uint32_t sym = 0;
    const std::string text = textOf(event, &sym);
    switch (sym) {
        case XKB_KEY_Return:
        case XKB_KEY_KP_Enter:
            // Unlike Escape, Return does not call resignFocus. It only drops the field before
            // handing it the text.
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
            // For "é", stored as C3 A9, the loop pops A9 as a continuation byte and this line pops
            // the lead byte C3.
            if (!typed_.empty()) typed_.pop_back();
            show();
            return;
        default:
            break;
    }
    // Control characters (Tab, Delete, keys with Control held) type nothing.
    if (text.empty() || static_cast<unsigned char>(text[0]) < 0x20 || text == "\x7f") return;
    typed_ += text;
    show();
}

}  // namespace platform::x11
