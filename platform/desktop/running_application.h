#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class Image;

// Activation options, as bits.
enum ActivationOptions : unsigned {
    ActivateAllWindows = 1,
    ActivateIgnoringOtherApps = 2,
};

// A running application as the system lists it.
class RunningApplication {
public:
    virtual ~RunningApplication() = default;
    virtual std::int32_t processIdentifier() const = 0;
    virtual std::optional<std::string> localizedName() const = 0;
    virtual std::optional<std::string> bundleIdentifier() const = 0;
    virtual std::shared_ptr<const Image> icon() const = 0;
    virtual bool isTerminated() const = 0;
    // Brings the application to the front; false when the system refused.
    virtual bool activate(unsigned options) = 0;
};

using RunningApplicationRef = std::shared_ptr<RunningApplication>;

// Two handles name the same application when they have the same process id.
inline bool sameApplication(const RunningApplicationRef& a, const RunningApplicationRef& b) {
    if (!a || !b) return a == b;
    return a->processIdentifier() == b->processIdentifier();
}

}  // namespace platform
