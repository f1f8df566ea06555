#pragma once

#include "src/config/app_title.h"
#include <memory>

#include "platform/desktop/panel.h"
#include "platform/ui/view.h"

namespace vantorel {

// Settings shared by every QuillonPanel: the panel's properties, the hosted content with its
// modifiers and background, the translucent window background and the centring.
void configureQuillonPanel(const std::shared_ptr<platform::Panel>& panel, platform::ui::ViewRef content);

// The program's one panel class: a floating utility panel that hosts one view and closes
// itself as soon as it stops being the main window. Every opening makes a new panel; its
// opener activates the application (ignoring others), orders it front and makes it key.
template <class Content>
class QuillonPanel final : public platform::Panel {
    struct Passkey {};

public:
    static constexpr const char* kTitle = kAppTitle;

    // A configured panel hosting `content`, not yet on screen.
    static std::shared_ptr<QuillonPanel> make(std::shared_ptr<const Content> content) {
        auto panel = std::make_shared<QuillonPanel>(Passkey{});
        configureQuillonPanel(panel, std::move(content));
        return panel;
    }

    explicit QuillonPanel(Passkey)
        : Panel(platform::Rect{100, 100, 200, 200},
                platform::WindowStyle::Titled | platform::WindowStyle::Closable |
                    platform::WindowStyle::UtilityWindow,
                platform::BackingStoreType::Buffered, true) {}

    bool canBecomeKey() const override { return true; }
    bool canBecomeMain() const override { return true; }
    void resignMain() override {
        Panel::resignMain();
        close();
    }
};

}  // namespace vantorel
