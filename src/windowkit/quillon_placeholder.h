#pragma once

#include "src/config/app_title.h"
#include <memory>

#include "platform/desktop/window.h"

namespace vantorel {

// The invisible window that marks one desktop Space. The window model opens one on a Space
// that has none and learns the Space's id from its number in the window list, where it is
// listed under its title; bringing it forward brings its Space forward.
class QuillonPlaceholder final : public platform::Window {
    struct Passkey {};

public:
    static constexpr const char* kTitle = kAppTitleLower;

    // A configured placeholder, not yet on screen; the caller orders it front.
    static std::shared_ptr<QuillonPlaceholder> make();

    explicit QuillonPlaceholder(Passkey);

    bool canBecomeKey() const override { return true; }
    bool canBecomeMain() const override { return true; }

private:
    void configure();
};

}  // namespace vantorel
