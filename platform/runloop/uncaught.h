#pragma once

#include <exception>
#include <string_view>

namespace platform::detail {

// Writes one line to standard error about an exception that escaped a task, a job or a
// queued block: "<where>: <what>", where says what ended with it.
void reportUncaught(std::string_view where, std::exception_ptr error) noexcept;

}  // namespace platform::detail
