#pragma once

#include <array>
#include <optional>

#include "platform/scenegraph/vector3.h"

namespace platform {

// A 4 x 4 transform stored row by row, applied to column vectors: the translation sits in
// the last column (elements 3, 7 and 11).
using Matrix4 = std::array<double, 16>;

inline constexpr Matrix4 identityMatrix() { return Matrix4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }
inline constexpr Matrix4 scaleMatrix(double sx, double sy, double sz) {
    return Matrix4{sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1};
}
inline constexpr Matrix4 translationMatrix(double tx, double ty, double tz) {
    return Matrix4{1, 0, 0, tx, 0, 1, 0, ty, 0, 0, 1, tz, 0, 0, 0, 1};
}
// A rotation about the axis of `r` by its angle; the identity for a zero axis.
Matrix4 rotationMatrix(const Vector4& r);

Matrix4 operator*(const Matrix4& a, const Matrix4& b);
// The point `p` (w = 1) transformed, divided by the resulting w.
Vector3 transformPoint(const Matrix4& m, const Vector3& p);
// The inverse; absent for a singular matrix.
std::optional<Matrix4> inverse(const Matrix4& m);

}  // namespace platform
