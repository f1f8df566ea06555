#pragma once

#include <cmath>

namespace platform {

// A point or direction in scene space.
struct Vector3 {
    double x = 0;
    double y = 0;
    double z = 0;

    friend Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vector3 operator*(Vector3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
    friend bool operator==(const Vector3&, const Vector3&) = default;
};

// A rotation: the axis (x, y, z) and the angle w in radians. A zero axis means no rotation.
struct Vector4 {
    double x = 0;
    double y = 0;
    double z = 0;
    double w = 0;
    friend bool operator==(const Vector4&, const Vector4&) = default;
};

}  // namespace platform
