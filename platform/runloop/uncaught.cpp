/*
 * Writes one standard-error line per escaped exception, rethrowing it to read what() from a
 * std::exception.
 */
#include "platform/runloop/uncaught.h"

#include <cstdio>
#include <string>

namespace platform::detail {

void reportUncaught(std::string_view where, std::exception_ptr error) noexcept {
    const char* what = "an exception that is not a std::exception";
    std::string message;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        message = e.what();
        // Copied first, so the text stays valid after the catch ends the exception's lifetime.
        what = message.c_str();
    } catch (...) {
    }
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(where.size()), where.data(), what);
}

}  // namespace platform::detail
