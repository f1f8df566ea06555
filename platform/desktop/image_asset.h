#pragma once

#include <string>

#include "platform/imaging/image.h"

namespace platform {

// The picture of the program's image asset `name`: NAME.png, else NAME.jpeg, among the
// installed bundle's resources. Null when there is none or it cannot be read.
ImageRef imageNamed(const std::string& name);

}  // namespace platform
