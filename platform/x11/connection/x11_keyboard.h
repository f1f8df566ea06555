#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <string>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;
struct xkb_compose_table;
struct xkb_compose_state;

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
//
// The map follows the server's: when the keyboard or its layout changes (setxkbmap, a
// keyboard plugged in), the server says so and the map is read again. Dead keys and other
// compose sequences go through the compose table of the user's locale (a UTF-8 one when the
// locale is C): a dead key types nothing until the key that completes it, which types the
// composed character.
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
    // The text a key press types on its own (no compose sequence), for a keyboard state given
    // by the event's modifiers.
    std::string textOf(const xcb_key_press_event_t& event, std::uint32_t* keysym = nullptr);
    bool isEscape(const xcb_key_press_event_t& event);

private:
    void readMap();
    void handleEvent(const xcb_generic_event_t& event);
    // What a press types once the compose table has seen it: the composed text at the end
    // of a sequence, nothing inside one, the key's own text outside.
    std::string composed(std::uint32_t keysym, std::string text);
    void show();

    X11Connection& connection_;
    std::uint64_t handler_ = 0;
    std::int32_t device_ = -1;
    std::uint8_t xkbEvents_ = 0;  // the first event number of the XKB extension
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    xkb_compose_table* composeTable_ = nullptr;
    xkb_compose_state* compose_ = nullptr;
    std::weak_ptr<ui::TextFieldView> field_;
    std::string typed_;
    std::string original_;
};

}  // namespace platform::x11
