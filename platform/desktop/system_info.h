/*
 * Reports the operating system version and compares versions by major, then minor, then patch,
 * using the defaulted three-way comparison.
 */
#pragma once

#include <compare>

namespace platform {

struct OperatingSystemVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
    friend auto operator<=>(const OperatingSystemVersion&, const OperatingSystemVersion&) = default;
};

class SystemInfo {
public:
    virtual ~SystemInfo() = default;
    virtual OperatingSystemVersion version() const = 0;
    bool isAtLeast(const OperatingSystemVersion& v) const { return version() >= v; }
};

}  // namespace platform
