// Three-component float vector held in one aligned 16-byte word (positions, directions, axes).
#pragma once

#include "mvlCore/math/types/mvlAxis.h"
#include "mvlCore/math/types/mvlMathDefs.h"
#include "mvlCore/math/types/mvlVector2.h"
#include "mvlCore/mvlExport.h"

#include <cstddef>

namespace mvl
{

/// A point or direction in space. Four floats so that a value loads as one aligned SIMD word; the
/// fourth is padding, always 0, and is never serialised or compared.
struct MVL_API Vector3
{
    alignas(16) float x;
    float y;
    float z;
    float _pad;

    constexpr Vector3() : x(0.0f), y(0.0f), z(0.0f), _pad(0.0f) {}
    constexpr Vector3(float ax, float ay, float az) : x(ax), y(ay), z(az), _pad(0.0f) {}

    constexpr Vector3 operator+(const Vector3& o) const
    {
        return Vector3(x + o.x, y + o.y, z + o.z);
    }
    constexpr Vector3 operator-(const Vector3& o) const
    {
        return Vector3(x - o.x, y - o.y, z - o.z);
    }
    constexpr Vector3 operator-() const { return Vector3(-x, -y, -z); }
    constexpr Vector3 operator*(float s) const { return Vector3(x * s, y * s, z * s); }
    constexpr Vector3 operator/(float s) const { return Vector3(x / s, y / s, z / s); }
    Vector3& operator+=(const Vector3& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Vector3& operator-=(const Vector3& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    Vector3& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    Vector3& operator/=(float s)
    {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
    /// Exact comparison of x, y and z.
    constexpr bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }
    constexpr bool operator!=(const Vector3& o) const { return !(*this == o); }

    constexpr float dot(const Vector3& o) const { return x * o.x + y * o.y + z * o.z; }
    constexpr Vector3 cross(const Vector3& o) const
    {
        return Vector3(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x);
    }
    /// Component-wise product.
    constexpr Vector3 componentProduct(const Vector3& o) const
    {
        return Vector3(x * o.x, y * o.y, z * o.z);
    }
    constexpr float squaredLength() const { return x * x + y * y + z * z; }
    float length() const { return std::sqrt(x * x + y * y + z * z); }

    /// Scales by 1 / sqrt(x^2 + y^2 + z^2 + 1e-37) (normalizeComponents): the correctly rounded
    /// unit vector; a zero vector stays zero.
    Vector3& normalizeSelf()
    {
        normalizeComponents(x, y, z);
        return *this;
    }
    Vector3 getNormalized() const
    {
        Vector3 v(*this);
        return v.normalizeSelf();
    }

    /// True when every component differs by at most eps.
    bool approxEqual(const Vector3& o, float eps) const
    {
        return std::fabs(x - o.x) <= eps && std::fabs(y - o.y) <= eps && std::fabs(z - o.z) <= eps;
    }

    /// Drops one coordinate: X gives (y, z), Y gives (x, z), Z gives (x, y). Any other value is a
    /// broken invariant and ends the process with "Unknown axis given".
    Vector2 project(Axis::Value axis) const;

    /// The all-zero vector, built once on first use (initCore builds it before threads start).
    static const Vector3& getNullVector();

    /// Component-wise minimum and maximum.
    static Vector3 minimum(const Vector3& a, const Vector3& b)
    {
        return Vector3(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z);
    }
    static Vector3 maximum(const Vector3& a, const Vector3& b)
    {
        return Vector3(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z);
    }
};

static_assert(sizeof(Vector3) == 16, "Vector3 is one 16-byte word");

constexpr Vector3 operator*(float s, const Vector3& v)
{
    return v * s;
}

/// Formats v as "(%f,%f,%f)" into buffer (at most size bytes, always terminated). Returns buffer,
/// or "" when nothing could be formatted (size 0, null buffer or a format error).
MVL_API const char* toString(const Vector3& v, char* buffer, size_t size);

} // namespace mvl
