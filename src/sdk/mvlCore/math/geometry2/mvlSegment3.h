// Segment in space between two points.
#pragma once

#include "mvlCore/math/geometry2/mvlSegment2.h"
#include "mvlCore/math/types/mvlAxis.h"
#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/mvlExport.h"

namespace mvl
{

/// The segment from a to b.
struct MVL_API Segment3
{
    Vector3 a;
    Vector3 b;

    Segment3() = default;
    Segment3(const Vector3& from, const Vector3& to) : a(from), b(to) {}

    float getLength() const { return (b - a).length(); }
    /// b - a.
    Vector3 getVector() const { return b - a; }
    /// b - a normalised (a degenerate segment gives zero).
    Vector3 getNormalizedVector() const { return (b - a).getNormalized(); }
    Vector3 getCenter() const { return (a + b) * 0.5f; }
    /// True when every component of a - b is within eps.
    bool isDegenerated(float eps) const { return a.approxEqual(b, eps); }
    /// 0 < (p - a).d <= |d|^2 with d = b - a.
    bool projectsOn(const Vector3& p) const
    {
        const Vector3 d = b - a;
        const float t = (p - a).dot(d);
        return t > 0.0f && t <= d.squaredLength();
    }
    /// a when (p - a).d <= 0, b when it reaches |d|^2, else the projection of p.
    Vector3 closestPoint(const Vector3& p) const;
    /// |p - a| + |p - b| - |a - b| <= eps.
    bool contains(const Vector3& p, float eps) const
    {
        return (p - a).length() + (p - b).length() - (a - b).length() <= eps;
    }
    void getBoundingBox(Vector3& min, Vector3& max) const
    {
        min = Vector3::minimum(a, b);
        max = Vector3::maximum(a, b);
    }
    /// Drops one coordinate of both ends (as Vector3::project); an unknown axis is fatal.
    Segment2 project(Axis::Value axis) const { return Segment2(a.project(axis), b.project(axis)); }
    /// The x and y coordinates.
    Segment2 projectZ() const { return Segment2(Vector2(a.x, a.y), Vector2(b.x, b.y)); }
    /// Translation by v.
    Segment3 operator+(const Vector3& v) const { return Segment3(a + v, b + v); }
    bool operator==(const Segment3& o) const { return a == o.a && b == o.b; }
    bool operator!=(const Segment3& o) const { return !(*this == o); }
    /// End points equal within eps, in the same or the reversed order.
    bool approxEqual(const Segment3& o, float eps) const
    {
        return (a.approxEqual(o.a, eps) && b.approxEqual(o.b, eps)) ||
               (a.approxEqual(o.b, eps) && b.approxEqual(o.a, eps));
    }
    /// Lexicographic over a.x, a.y, a.z, b.x, b.y, b.z.
    bool operator<(const Segment3& o) const;

    /// The segment from the closest point of s1 to the closest point of s2 (clamped closest
    /// approach, as the planar segment distance).
    static Segment3 closestPoints(const Segment3& s1, const Segment3& s2);
};

} // namespace mvl
