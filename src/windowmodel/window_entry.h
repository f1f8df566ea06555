#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/geometry.h"
#include "platform/base/value.h"

namespace vantorel {

// The keys of one entry of the on-screen window list.
namespace window_keys {
inline constexpr const char* kOwnerPID = "kCGWindowOwnerPID";
inline constexpr const char* kOwnerName = "kCGWindowOwnerName";
inline constexpr const char* kIsOnscreen = "kCGWindowIsOnscreen";
inline constexpr const char* kLayer = "kCGWindowLayer";
inline constexpr const char* kName = "kCGWindowName";
inline constexpr const char* kNumber = "kCGWindowNumber";
inline constexpr const char* kBounds = "kCGWindowBounds";
inline constexpr const char* kX = "X";
inline constexpr const char* kY = "Y";
inline constexpr const char* kWidth = "Width";
inline constexpr const char* kHeight = "Height";
}  // namespace window_keys

// The value stored under `key`, as a whole number: an integer, or a floating-point number
// without fraction. Absent when the key is missing or holds anything else (a fraction, a
// text, a Boolean, a collection).
std::optional<std::int64_t> wholeNumber(const platform::Dictionary& dictionary, const char* key);
// The text stored under `key`; absent when the key is missing or holds no text.
std::optional<std::string> textValue(const platform::Dictionary& dictionary, const char* key);

// One window-list entry read by the rules of the window-list pass: a missing or mistyped
// value takes its stated fallback, and each bounds value that is not a whole number counts
// as 0.
struct WindowEntry {
    const platform::Dictionary* dictionary = nullptr;  // the entry itself
    std::optional<std::int64_t> ownerPID;
    std::optional<std::string> ownerName;
    std::int64_t isOnscreen = 0;
    std::int64_t layer = -1;
    std::optional<std::string> name;
    std::int64_t number = -1;
    platform::Rect bounds;  // window-list space: top-left origin, y downwards

    // Absent for an element that is no dictionary or has no "kCGWindowBounds" dictionary.
    // The entry must outlive the result, which points into it.
    static std::optional<WindowEntry> read(const platform::Value& element);
};

}  // namespace vantorel
