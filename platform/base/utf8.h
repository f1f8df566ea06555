#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Replaces every byte that is not part of a well-formed UTF-8 sequence by U+FFFD.
std::string validUtf8(const std::string& bytes);
std::string latin1ToUtf8(const std::string& bytes);
// Appends one character (a code point up to U+10FFFF) in UTF-8.
void appendUtf8(std::string& out, std::uint32_t code);

}  // namespace platform
