#pragma once

#include <string>

namespace platform {

// The absolute text of a file address: "file://" and the path with every byte outside
// A-Z a-z 0-9 - . _ ~ / percent-encoded, so that no quote, blank or other special
// character of the path survives into the address. A directory's address ends with "/".
std::string fileURLWithPath(const std::string& absolutePath, bool isDirectory = false);

}  // namespace platform
