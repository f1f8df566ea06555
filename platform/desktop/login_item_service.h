#pragma once

#include <string>

namespace platform {

// The system's login-item service for this program: a registered program is started by
// the system when the user logs in. Each call reports failure with the error's text.
class LoginItemService {
public:
    virtual ~LoginItemService() = default;
    // True when the program is now registered; false (and `error` filled) when refused.
    virtual bool registerApp(std::string* error) = 0;
    // True when the program is no longer registered; false (and `error` filled) when refused.
    virtual bool unregisterApp(std::string* error) = 0;
};

}  // namespace platform
