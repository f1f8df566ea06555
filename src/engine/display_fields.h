#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantorel {

class Display;

// The value of one field of a display record as the scenario runner prints it: numbers as
// the shortest text that reads back to the same double, true/false, texts in double
// quotes, points as x,y and rectangles as x,y,w,h, lists comma-separated, none for an
// absent value. Absent for a name that is no field (or one that cannot be printed).
std::optional<std::string> describeDisplayField(const Display& display, std::string_view name);
// Whether describeDisplayField knows the name.
bool isDisplayField(std::string_view name);

}  // namespace vantorel
