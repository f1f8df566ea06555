#pragma once

#include "platform/ui/platform_view.h"

namespace platform::ui {

// A translucent platform background: it blurs and tints what lies behind it.
class VisualEffectView final : public PlatformView {
public:
    enum class Material {
        Titlebar = 3,
        Selection = 4,
        Menu = 5,
        Popover = 6,
        Sidebar = 7,
        HeaderView = 10,
        Sheet = 11,
        WindowBackground = 12,
        HUDWindow = 13,
        FullScreenUI = 15,
        ToolTip = 17,
        ContentBackground = 18,
        UnderWindowBackground = 21,
        UnderPageBackground = 22,
    };
    // Behind the window: what lies behind the window; within: the window's own content.
    enum class BlendingMode { BehindWindow = 0, WithinWindow = 1 };

    Material material = Material::WindowBackground;
    BlendingMode blendingMode = BlendingMode::BehindWindow;
    bool isEmphasized = false;
    // The window's own translucent background shows through it.
    bool paintsWithHost() const override { return true; }
    bool letsPointerThrough() const override { return true; }
};

}  // namespace platform::ui
