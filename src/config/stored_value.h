#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vantorel {

// Reading a value from the user-defaults store: the stored object counts only when it
// converts exactly to the wanted type (any number to a double, a number without fraction
// to an integer, 0 or 1 to a Boolean); texts, dates and other kinds never convert.
std::optional<double> readStoredDouble(std::string_view key);
std::optional<std::int64_t> readStoredInteger(std::string_view key);
std::optional<bool> readStoredBool(std::string_view key);

}  // namespace vantorel
