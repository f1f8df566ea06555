#pragma once

#include "platform/ui/window_group.h"

namespace vantorel {

// The application: its one scene is a window group showing a new root view.
class VantorelApp {
public:
    // Restores the saved settings; nothing else of the program runs before it.
    VantorelApp();

    platform::ui::WindowGroup body() const;
};

// The program's entry on the installed platform: starts the application and opens its
// window group, as the platform's application start does. The host runs the main loop.
platform::ui::OpenedWindow launchVantorel();

}  // namespace vantorel
