#pragma once

#include <algorithm>

namespace platform {

// A colour in the device's red-green-blue space; every component lies in 0...1 (larger
// values are taken as 1, smaller as 0, as the system does).
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    static Color rgba(double r, double g, double b, double a) {
        return Color{clamp(r), clamp(g), clamp(b), clamp(a)};
    }
    static Color black(double a = 1) { return rgba(0, 0, 0, a); }
    static Color clear() { return rgba(0, 0, 0, 0); }

    friend bool operator==(const Color&, const Color&) = default;

private:
    static double clamp(double v) { return std::clamp(v, 0.0, 1.0); }
};

}  // namespace platform
