#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantorel::unicode_text {

// The characters of the UTF-8 text in order, each as its bytes: user-perceived characters
// (grapheme clusters), so a letter keeps its combining marks and no character is cut inside
// its UTF-8 sequence. A byte that belongs to no valid sequence is a character of its own.
std::vector<std::string_view> characters(std::string_view text);

// The text in canonical composition (NFC), the form in which canonically equal titles have
// equal bytes. Text that is not valid UTF-8 comes back as it is.
std::string composed(std::string_view text);

}  // namespace vantorel::unicode_text
