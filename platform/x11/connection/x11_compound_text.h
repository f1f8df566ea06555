#pragma once

#include <string>
#include <string_view>

namespace platform::x11 {

// Decodes COMPOUND_TEXT, the ISO 2022 encoding of old X clients' texts, into UTF-8. It starts
// with ISO 8859-1 (ASCII left, Latin-1 right) and follows the designations of the common
// character sets: the ISO 8859 parts and TIS-620 to the right half, the JIS X 0201 halves,
// GB 2312, JIS X 0208 and KS C 5601 to either half, and the extended segments (UTF-8 between
// ESC % G and ESC % @, and a named encoding after ESC % /). Direction marks are dropped and
// so are control characters other than tab and newline; a character it cannot read becomes
// U+FFFD.
std::string compoundTextToUtf8(std::string_view bytes);

}  // namespace platform::x11
