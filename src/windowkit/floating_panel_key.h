#pragma once

#include <memory>

#include "platform/desktop/panel.h"
#include "platform/ui/environment.h"

namespace vantorel {

// The environment key through which a panel hands itself to the views it hosts. The
// environment lives inside the panel's own views, so it holds the panel weakly.
struct FloatingPanelKey {
    using Value = std::weak_ptr<platform::Panel>;
    static Value defaultValue() { return {}; }
};

// EnvironmentValues.floatingPanel: the hosting panel; absent outside a panel.
inline std::shared_ptr<platform::Panel> floatingPanel(const platform::ui::EnvironmentValues& environment) {
    return environment.get<FloatingPanelKey>().lock();
}
inline void setFloatingPanel(platform::ui::EnvironmentValues& environment,
                             const std::shared_ptr<platform::Panel>& panel) {
    environment.set<FloatingPanelKey>(panel);
}

}  // namespace vantorel
