// Spatial distance and the slab ray-box test.
#include "mvlCore/math/geometry2/mvlGeometry3.h"

#include <cmath>

namespace mvl
{

// Projects p onto the unit direction u, so t is the distance from a along the segment. Outside [0,
// length] the nearer end point wins; otherwise the result is the distance to the foot a + u t.
float distance(const Vector3& p, const Segment3& segment)
{
    // This check runs first, so the division by length below never sees a near-zero length.
    if (segment.isDegenerated(1e-5f))
    {
        return (p - segment.a).length();
    }
    const float length = segment.getLength();
    const Vector3 u = segment.getVector() / length;
    const float t = (p - segment.a).dot(u);
    // E.g. a = (0,0,0), b = (2,0,0), p = (3,1,0): t = 3 >= 2, so the result is min(sqrt 10, sqrt
    // 2) = sqrt 2.
    if (t <= 0.0f || t >= length)
    {
        return std::fmin((p - segment.a).length(), (p - segment.b).length());
    }
    return (p - (segment.a + u * t)).length();
}

// The interval [nearT, farT] only narrows slab by slab; it ends early once it is empty or lies
// wholly behind the origin.
bool intersectRayAABox(const Vector3& origin, const Vector3& direction, const Vector3& min,
                       const Vector3& max, float& tNear, float& tFar)
{
    float nearT = -99999.0f;
    float farT = 99999.0f;
    const float o[3] = {origin.x, origin.y, origin.z};
    const float d[3] = {direction.x, direction.y, direction.z};
    const float lo[3] = {min.x, min.y, min.z};
    const float hi[3] = {max.x, max.y, max.z};
    for (int i = 0; i < 3; ++i)
    {
        // A near-parallel axis adds no bounds and skips the division by d[i].
        if (std::fabs(d[i]) <= 0.001f)
        {
            if (o[i] < lo[i] || o[i] > hi[i])
            {
                return false;
            }
            continue;
        }
        float t1 = (lo[i] - o[i]) / d[i];
        float t2 = (hi[i] - o[i]) / d[i];
        // A negative d[i] reaches the hi plane first; the swap keeps t1 as the entry value.
        if (t1 > t2)
        {
            const float swap = t1;
            t1 = t2;
            t2 = swap;
        }
        nearT = t1 > nearT ? t1 : nearT;
        farT = t2 < farT ? t2 : farT;
        if (nearT > farT || farT < 0.0f)
        {
            return false;
        }
    }
    tNear = nearT;
    tFar = farT;
    return true;
}

} // namespace mvl
