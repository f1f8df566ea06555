// Typing with the server's keyboard map as it is now: after the layout changes, and with dead
// keys.

#include "platform/x11/connection/x11_keyboard.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/text_field.h"
#include "platform/x11/connection/x11_connection.h"
#include "tests/platform/x11/x11_suite.h"

namespace vantorel::testing {
namespace {

using platform::x11::X11Connection;
using platform::x11::X11Keyboard;

struct KeyboardTag {
    static X11Session::Options options() {
        return X11Session::Options{.width = 640, .height = 480, .windowManager = false};
    }
};

// Key codes of the keys' places on the keyboard (the same on every layout).
constexpr std::uint8_t kAD01 = 24, kAD03 = 26, kAD06 = 29, kAD07 = 30, kAC01 = 38, kAB01 = 52, kAE12 = 21,
                       kTLDE = 49, kReturn = 36;

class X11KeyboardTest : public X11Suite<KeyboardTag> {
protected:
    void SetUp() override {
        X11Suite<KeyboardTag>::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!X11Session::installed("setxkbmap")) GTEST_SKIP() << "not installed: setxkbmap";
        ASSERT_TRUE(session().run({"setxkbmap", "us"}));
        program_ = std::make_unique<X11Connection>(session().display().c_str());
        keyboard_ = std::make_unique<X11Keyboard>(*program_);
        ASSERT_TRUE(keyboard_->ready());
    }
    void TearDown() override {
        keyboard_.reset();
        program_.reset();
        if (hasSession()) session().run({"setxkbmap", "us"});
    }

    static xcb_key_press_event_t press(std::uint8_t code) {
        xcb_key_press_event_t e{};
        e.response_type = XCB_KEY_PRESS;
        e.detail = code;
        return e;
    }
    // Switches the layout and waits until the program's map has it: the key at `code` types
    // `text` there.
    bool switchLayout(const std::string& layout, std::uint8_t code, const std::string& text) {
        if (!session().run({"setxkbmap", layout})) return false;
        return X11Session::waitFor([&] {
            program_->dispatchPending();
            return keyboard_->textOf(press(code)) == text;
        });
    }
    // What the keys type into a field, committed with Return.
    std::string typed(const std::vector<std::uint8_t>& codes) {
        auto field = std::make_shared<platform::ui::TextFieldView>();
        std::string text;
        field->text.get = [&] { return text; };
        field->text.set = [&](const std::string& t) { text = t; };
        keyboard_->beginEditing(field);
        for (const std::uint8_t code : codes) keyboard_->keyPress(press(code));
        keyboard_->keyPress(press(kReturn));
        return text;
    }

    std::unique_ptr<X11Connection> program_;
    std::unique_ptr<X11Keyboard> keyboard_;
};

// Each layout the user switches to while the program runs types its own letters at once.
TEST_F(X11KeyboardTest, TheMapFollowsTheLayout) {
    EXPECT_EQ(typed({kAD06, kAB01, kAD01, kAC01}), "yzqa");
    const struct {
        const char* layout;
        std::string text;  // the four keys above, on it
    } cases[] = {{"de", "zyqa"}, {"fr", "ywaq"}, {"us", "yzqa"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        ASSERT_TRUE(switchLayout(c.layout, kAD06, c.text.substr(0, 1)));
        EXPECT_EQ(typed({kAD06, kAB01, kAD01, kAC01}), c.text);
    }
}

// A dead key types nothing itself and makes the next key type the composed character; a key
// that completes no sequence ends it with nothing typed.
TEST_F(X11KeyboardTest, DeadKeysCompose) {
    // On the German layout the key right of ß is the dead acute, the key left of 1 the dead
    // circumflex. A keyboard made after the switch reads that layout from the start.
    ASSERT_TRUE(session().run({"setxkbmap", "de"}));
    keyboard_ = std::make_unique<X11Keyboard>(*program_);
    ASSERT_EQ(keyboard_->textOf(press(kAD06)), "z");
    const struct {
        std::vector<std::uint8_t> keys;
        std::string text;
    } cases[] = {
        {{kAE12, kAD03}, "\u00e9"},          // dead acute, e
        {{kTLDE, kAD07, kAD03}, "\u00fbe"},  // dead circumflex, u, e
        {{kAD03, kAE12, kAD03, kTLDE, kAD07}, "e\u00e9\u00fb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(typed(c.keys), c.text);
    }
}

}  // namespace
}  // namespace vantorel::testing
