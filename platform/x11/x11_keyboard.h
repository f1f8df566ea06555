#pragma once

#include <xcb/xcb.h>

#include <memory>
#include <string>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace platform::ui {
class TextFieldView;
}

namespace platform::x11 {

class X11Connection;

// Typing into the program's text fields. A click into a field starts editing it with its
// current text; key presses (read with the server's keyboard map through xkbcommon) insert
// their text, Backspace removes the last character, Return commits the text to the field
// and Escape puts the text back as it was. Clicking elsewhere or the program losing the focus
// ends the editing, keeping what was typed.
class X11Keyboard {
public:
    explicit X11Keyboard(X11Connection& connection);
    ~X11Keyboard();
    X11Keyboard(const X11Keyboard&) = delete;
    X11Keyboard& operator=(const X11Keyboard&) = delete;

    // False when the server's keyboard map could not be read: keys then type nothing.
    bool ready() const { return state_ != nullptr; }

    // True while a text field is being edited.
    bool isEditing() const { return !field_.expired(); }
    void beginEditing(const std::shared_ptr<ui::TextFieldView>& field);
    void endEditing();
    void keyPress(const xcb_key_press_event_t& event);
    // The text a key press types, for a keyboard state given by the event's modifiers.
    std::string textOf(const xcb_key_press_event_t& event, std::uint32_t* keysym = nullptr);
    bool isEscape(const xcb_key_press_event_t& event);

private:
    void show();

    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    std::weak_ptr<ui::TextFieldView> field_;
    std::string typed_;
    std::string original_;
};

}  // namespace platform::x11
