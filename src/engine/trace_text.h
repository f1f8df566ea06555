#pragma once

#include <string>

#include "platform/base/geometry.h"
#include "platform/base/value.h"

namespace vantorel {

// A number as the diagnostic lines write it: the shortest text that reads back, with at
// least one digit after the point ("720.0", "0.5").
inline std::string traceNumber(double v) {
    std::string text = platform::formatNumber(v);
    if (text.find_first_not_of("-0123456789") == std::string::npos) text += ".0";
    return text;
}

// A rectangle as the diagnostic lines write it: "(x, y, width, height)".
inline std::string traceRect(const platform::Rect& r) {
    return "(" + traceNumber(r.minX()) + ", " + traceNumber(r.minY()) + ", " + traceNumber(r.width()) + ", " +
           traceNumber(r.height()) + ")";
}

}  // namespace vantorel
