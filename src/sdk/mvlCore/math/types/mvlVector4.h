// Four-component float vector: homogeneous points and the rows of Matrix4.
#pragma once

#include "mvlCore/math/types/mvlMathDefs.h"
#include "mvlCore/math/types/mvlVector3.h"

namespace mvl
{

/// A plain value (x, y, z, w); its bytes are its binary form.
struct Vector4
{
    alignas(16) float x;
    float y;
    float z;
    float w;

    constexpr Vector4() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    constexpr Vector4(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
    /// (v.x, v.y, v.z, aw).
    constexpr Vector4(const Vector3& v, float aw) : x(v.x), y(v.y), z(v.z), w(aw) {}

    constexpr Vector4 operator+(const Vector4& o) const
    {
        return Vector4(x + o.x, y + o.y, z + o.z, w + o.w);
    }
    constexpr Vector4 operator-(const Vector4& o) const
    {
        return Vector4(x - o.x, y - o.y, z - o.z, w - o.w);
    }
    constexpr Vector4 operator-() const { return Vector4(-x, -y, -z, -w); }
    constexpr Vector4 operator*(float s) const { return Vector4(x * s, y * s, z * s, w * s); }
    constexpr Vector4 operator/(float s) const { return Vector4(x / s, y / s, z / s, w / s); }
    Vector4& operator+=(const Vector4& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        w += o.w;
        return *this;
    }
    Vector4& operator-=(const Vector4& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        w -= o.w;
        return *this;
    }
    Vector4& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
        return *this;
    }
    Vector4& operator/=(float s)
    {
        x /= s;
        y /= s;
        z /= s;
        w /= s;
        return *this;
    }
    /// Exact comparison of the four components.
    constexpr bool operator==(const Vector4& o) const
    {
        return x == o.x && y == o.y && z == o.z && w == o.w;
    }
    constexpr bool operator!=(const Vector4& o) const { return !(*this == o); }

    /// Component i (0 x, 1 y, 2 z, 3 w); i must be below 4.
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

    constexpr float dot(const Vector4& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
    constexpr float squaredLength() const { return x * x + y * y + z * z + w * w; }
    float length() const { return std::sqrt(squaredLength()); }
    /// Scales by 1 / sqrt(x^2 + y^2 + z^2 + w^2 + 1e-37) (normalizeComponents): the correctly
    /// rounded unit vector; a zero vector stays zero.
    Vector4& normalizeSelf()
    {
        normalizeComponents(x, y, z, w);
        return *this;
    }
    Vector4 getNormalized() const
    {
        Vector4 v(*this);
        return v.normalizeSelf();
    }
    /// The first three components.
    constexpr Vector3 getVector3() const { return Vector3(x, y, z); }
    bool approxEqual(const Vector4& o, float eps) const
    {
        return std::fabs(x - o.x) <= eps && std::fabs(y - o.y) <= eps &&
               std::fabs(z - o.z) <= eps && std::fabs(w - o.w) <= eps;
    }
};

constexpr Vector4 operator*(float s, const Vector4& v)
{
    return v * s;
}

} // namespace mvl
