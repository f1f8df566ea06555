#pragma once

#include <string>
#include <vector>

#include "platform/desktop/login_item_service.h"
#include "platform/sim/sim_desktop.h"

namespace platform::sim {

// The simulated login-item service. The registration belongs to the system, so it
// outlives the program's process; the desktop's login-item setting says which calls the
// service refuses.
class SimLoginItems final : public LoginItemService {
public:
    static constexpr const char* kRefused = "Operation not permitted";

    explicit SimLoginItems(SimDesktop& desktop) : desktop_(desktop) {}

    bool registerApp(std::string* error) override {
        requests_.push_back("register");
        const auto f = desktop_.loginItemFailure();
        if (f == LoginItemFailure::Register || f == LoginItemFailure::Both) return refuse(error);
        registered_ = true;
        return true;
    }
    bool unregisterApp(std::string* error) override {
        requests_.push_back("unregister");
        const auto f = desktop_.loginItemFailure();
        if (f == LoginItemFailure::Unregister || f == LoginItemFailure::Both) return refuse(error);
        registered_ = false;
        return true;
    }

    bool registered() const { return registered_; }
    // Every call so far, "register" or "unregister", the refused ones too.
    const std::vector<std::string>& requests() const { return requests_; }

private:
    static bool refuse(std::string* error) {
        if (error) *error = kRefused;
        return false;
    }

    SimDesktop& desktop_;
    bool registered_ = false;
    std::vector<std::string> requests_;
};

}  // namespace platform::sim
