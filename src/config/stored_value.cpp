/*
 * Fetches the raw object once per read and leaves the conversion to the platform value; a missing
 * key and a failed conversion both end as an empty optional, so callers cannot tell them apart.
 */
#include "src/config/stored_value.h"

#include <string>

#include "platform/desktop/user_defaults.h"
#include "src/config/static.h"

namespace vantorel {

namespace {
std::optional<platform::Value> stored(std::string_view key) { return Static::User().object(std::string(key)); }
}  // namespace

std::optional<double> readStoredDouble(std::string_view key) {
    const auto v = stored(key);
    return v ? v->toDouble() : std::nullopt;
}

std::optional<std::int64_t> readStoredInteger(std::string_view key) {
    const auto v = stored(key);
    return v ? v->toInteger() : std::nullopt;
}

std::optional<bool> readStoredBool(std::string_view key) {
    const auto v = stored(key);
    return v ? v->toBoolean() : std::nullopt;
}

}  // namespace vantorel
