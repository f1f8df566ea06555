#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace platform {

// What the capture system reports when a query or a stream operation fails. Its
// description is the text meant for people (what the program prints).
class CaptureError : public std::runtime_error {
public:
    explicit CaptureError(const std::string& description) : std::runtime_error(description) {}
    std::string localizedDescription() const { return what(); }
};

// The description of any failure handed over as an exception: the text of a standard
// exception, or a generic text for anything else.
std::string localizedDescription(const std::exception_ptr& error);

}  // namespace platform
