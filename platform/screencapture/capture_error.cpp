/*
 * Rethrows the exception to read what() from a standard one; other exceptions and null get fixed
 * texts.
 */
#include "platform/screencapture/capture_error.h"

namespace platform {

std::string localizedDescription(const std::exception_ptr& error) {
    if (!error) return "no error";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unknown error occurred";
    }
}

}  // namespace platform
