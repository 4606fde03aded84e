// Planar segment between two points.
#pragma once

#include "mvlCore/math/types/mvlVector2.h"

namespace mvl
{

/// The segment from a to b (both (0, 0) by default).
struct Segment2
{
    Vector2 a;
    Vector2 b;

    constexpr Segment2() = default;
    constexpr Segment2(const Vector2& from, const Vector2& to) : a(from), b(to) {}

    /// The point of the segment closest to p: a when (p - a).(b - a) <= 0, b when it reaches
    /// |b - a|^2, else the projection. A degenerate segment gives a.
    Vector2 closestPoint(const Vector2& p) const
    {
        const Vector2 d = b - a;
        const float t = (p - a).dot(d);
        if (t <= 0.0f)
        {
            return a;
        }
        const float l2 = d.squaredLength();
        if (t >= l2)
        {
            return b;
        }
        return a + d * (t / l2);
    }
    /// True when p projects onto the segment: 0 < (p - a).(b - a) <= |b - a|^2 (the start point
    /// itself does not count).
    bool projectsOn(const Vector2& p) const
    {
        const Vector2 d = b - a;
        const float t = (p - a).dot(d);
        return t > 0.0f && t <= d.squaredLength();
    }
    void getBoundingBox(Vector2& min, Vector2& max) const
    {
        min = Vector2(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y);
        max = Vector2(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y);
    }
    bool operator==(const Segment2& o) const { return a == o.a && b == o.b; }
    bool operator!=(const Segment2& o) const { return !(*this == o); }
};

} // namespace mvl
