#pragma once

#include <optional>

namespace platform {

enum class ActivationPolicy { Regular, Accessory, Prohibited };

// This process's application object.
class Application {
public:
    virtual ~Application() = default;
    virtual void activate(bool ignoringOtherApps) = 0;
    virtual void deactivate() = 0;
    virtual bool isActive() const = 0;
    virtual void setActivationPolicy(ActivationPolicy policy) = 0;
    virtual ActivationPolicy activationPolicy() const = 0;
    // The height of the application's menu bar; absent when it has no menu.
    virtual std::optional<double> menuBarHeight() const = 0;
    virtual void terminate() = 0;
};

}  // namespace platform
