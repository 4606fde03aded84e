// Segment3 queries and the closest points of two segments.
#include "mvlCore/math/geometry2/mvlSegment3.h"

#include "mvlCore/math/geometry2/mvlClosestApproachPrivate.h"

#include <algorithm>

namespace mvl
{

// The unnormalised t is compared against |d|^2, so the division happens only for interior points;
// a zero-length segment returns a from the first test.
Vector3 Segment3::closestPoint(const Vector3& p) const
{
    const Vector3 d = b - a;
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

// Orders by a, then by b, coordinate by coordinate.
bool Segment3::operator<(const Segment3& o) const
{
    const float lhs[6] = {a.x, a.y, a.z, b.x, b.y, b.z};
    const float rhs[6] = {o.a.x, o.a.y, o.a.z, o.b.x, o.b.y, o.b.z};
    return std::lexicographical_compare(lhs, lhs + 6, rhs, rhs + 6);
}

// closestApproach gets the dot products of the directions u, v and the start offset w; sc and tc
// then scale u from s1.a and v from s2.a, giving s1's point first.
Segment3 Segment3::closestPoints(const Segment3& s1, const Segment3& s2)
{
    const Vector3 u = s1.b - s1.a;
    const Vector3 v = s2.b - s2.a;
    const Vector3 w = s1.a - s2.a;
    float sc;
    float tc;
    closestApproach(u.dot(u), u.dot(v), v.dot(v), u.dot(w), v.dot(w), sc, tc);
    return Segment3(s1.a + u * sc, s2.a + v * tc);
}

} // namespace mvl
