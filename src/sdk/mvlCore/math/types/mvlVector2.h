// Two-component float vector of the planar geometry code.
#pragma once

#include "mvlCore/math/types/mvlMathDefs.h"

namespace mvl
{

/// A planar point or direction. A plain value (x, y); its bytes are its binary form.
struct Vector2
{
    float x;
    float y;

    constexpr Vector2() : x(0.0f), y(0.0f) {}
    constexpr Vector2(float ax, float ay) : x(ax), y(ay) {}

    constexpr Vector2 operator+(const Vector2& o) const { return Vector2(x + o.x, y + o.y); }
    constexpr Vector2 operator-(const Vector2& o) const { return Vector2(x - o.x, y - o.y); }
    constexpr Vector2 operator-() const { return Vector2(-x, -y); }
    constexpr Vector2 operator*(float s) const { return Vector2(x * s, y * s); }
    constexpr Vector2 operator/(float s) const { return Vector2(x / s, y / s); }
    Vector2& operator+=(const Vector2& o)
    {
        x += o.x;
        y += o.y;
        return *this;
    }
    Vector2& operator-=(const Vector2& o)
    {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    Vector2& operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    Vector2& operator/=(float s)
    {
        x /= s;
        y /= s;
        return *this;
    }
    /// Exact comparison of both components.
    constexpr bool operator==(const Vector2& o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(const Vector2& o) const { return !(*this == o); }

    constexpr float dot(const Vector2& o) const { return x * o.x + y * o.y; }
    /// The z component of the 3D cross product: x * o.y - y * o.x (positive when o is counter-
    /// clockwise from this).
    constexpr float cross(const Vector2& o) const { return x * o.y - y * o.x; }
    constexpr float squaredLength() const { return x * x + y * y; }
    float length() const { return std::sqrt(x * x + y * y); }
    /// Scales by 1 / sqrt(x^2 + y^2 + 1e-37) (normalizeComponents): the correctly rounded unit
    /// vector; a zero vector stays zero.
    Vector2& normalizeSelf()
    {
        normalizeComponents(x, y);
        return *this;
    }
    Vector2 getNormalized() const
    {
        Vector2 v(*this);
        return v.normalizeSelf();
    }
    /// True when both components differ by at most eps.
    bool approxEqual(const Vector2& o, float eps) const
    {
        return std::fabs(x - o.x) <= eps && std::fabs(y - o.y) <= eps;
    }
};

constexpr Vector2 operator*(float s, const Vector2& v)
{
    return v * s;
}

} // namespace mvl
