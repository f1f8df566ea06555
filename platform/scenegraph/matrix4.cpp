/*
 * Row-major 4 x 4 helpers for column vectors: an axis-angle rotation, the product, a point
 * transform with perspective divide, and an inverse by elimination.
 */
#include "platform/scenegraph/matrix4.h"

#include <cmath>

namespace platform {

Matrix4 rotationMatrix(const Vector4& r) {
    const double len = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    // A zero axis or a zero angle gives the identity; the axis is normalised, so only its
    // direction counts.
    if (len == 0 || r.w == 0) return identityMatrix();
    const double x = r.x / len, y = r.y / len, z = r.z / len;
    // Axis-angle form with t = 1 - cos. For example, axis (0, 0, 1) at angle pi/2 gives c = 0, s =
    // 1 and row 0 (0, -1, 0, 0), turning x onto y.
    const double c = std::cos(r.w), s = std::sin(r.w), t = 1 - c;
    return Matrix4{t * x * x + c,
                   t * x * y - s * z,
                   t * x * z + s * y,
                   0,  //
                   t * x * y + s * z,
                   t * y * y + c,
                   t * y * z - s * x,
                   0,  //
                   t * x * z - s * y,
                   t * y * z + s * x,
                   t * z * z + c,
                   0,  //
                   0,
                   0,
                   0,
                   1};
}

Matrix4 operator*(const Matrix4& a, const Matrix4& b) {
    Matrix4 r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            // Row i of a dotted with column j of b, so a * b applies b first.
            for (int k = 0; k < 4; ++k) sum += a[i * 4 + k] * b[k * 4 + j];
            r[i * 4 + j] = sum;
        }
    return r;
}

Vector3 transformPoint(const Matrix4& m, const Vector3& p) {
    const double x = m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3];
    const double y = m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7];
    const double z = m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11];
    const double w = m[12] * p.x + m[13] * p.y + m[14] * p.z + m[15];
    // A zero w returns the undivided coordinates instead of dividing by zero.
    if (w == 1 || w == 0) return {x, y, z};
    return {x / w, y / w, z / w};
}

std::optional<Matrix4> inverse(const Matrix4& m) {
    // Gauss-Jordan elimination with partial pivoting.
    std::array<double, 32> a{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) a[i * 8 + j] = m[i * 4 + j];
        a[i * 8 + 4 + i] = 1;
    }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::abs(a[r * 8 + col]) > std::abs(a[pivot * 8 + col])) pivot = r;
        // If even the largest remaining entry in the column is below the threshold, the matrix is
        // singular.
        if (std::abs(a[pivot * 8 + col]) < 1e-300) return std::nullopt;
        if (pivot != col)
            for (int j = 0; j < 8; ++j) std::swap(a[col * 8 + j], a[pivot * 8 + j]);
        const double d = a[col * 8 + col];
        for (int j = 0; j < 8; ++j) a[col * 8 + j] /= d;
        // Clears the column in rows above and below, so no back-substitution follows.
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            const double f = a[r * 8 + col];
            if (f == 0) continue;
            for (int j = 0; j < 8; ++j) a[r * 8 + j] -= f * a[col * 8 + j];
        }
    }
    Matrix4 r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r[i * 4 + j] = a[i * 8 + 4 + j];
    return r;
}

}  // namespace platform
