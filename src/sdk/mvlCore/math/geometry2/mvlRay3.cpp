// ClassifiedRay3: normalisation, classification, slopes and constants.
#include "mvlCore/math/geometry2/mvlRay3.h"

namespace mvl
{

// Delegates to reset, which both assignments also use, so all three leave the same derived state.
ClassifiedRay3::ClassifiedRay3(const Vector3& origin, const Vector3& direction)
{
    reset(origin, direction);
}

ClassifiedRay3& ClassifiedRay3::operator=(const Ray3& ray)
{
    reset(ray.origin, ray.direction);
    return *this;
}

ClassifiedRay3& ClassifiedRay3::operator=(const ClassifiedRay3& other)
{
    // Self-assignment is skipped; reset would only re-derive the same state.
    if (this != &other)
    {
        reset(other._ray.origin, other._ray.direction);
    }
    return *this;
}

// Every slope and constant is zeroed before classify recomputes them, so nothing from the previous
// ray survives.
void ClassifiedRay3::reset(const Vector3& origin, const Vector3& direction)
{
    _ray.origin = origin;
    _ray.direction = direction.getNormalized();
    _sYX = _sXY = _sZY = _sYZ = _sXZ = _sZX = 0.0f;
    _cXY = _cYX = _cZY = _cYZ = _cXZ = _cZX = 0.0f;
    classify();
}

namespace
{
/// Class of a direction from its sign codes (-1, 0, +1), as the table of Classification.
int classOf(int sx, int sy, int sz)
{
    // The base is 0 for negative x, 9 for positive and 18 for zero. Within a base, non-zero y and
    // z take offsets 0-3 (y adds 2, z adds 1), zero y takes 4-5, zero z takes 6-7 and both zero
    // take 8. E.g. (+1, -1, 0) gives 9 + 6 = 15, PMO.
    if (sx != 0)
    {
        const int base = sx < 0 ? 0 : 9;
        if (sy != 0 && sz != 0)
        {
            return base + (sy > 0 ? 2 : 0) + (sz > 0 ? 1 : 0);
        }
        if (sy == 0 && sz != 0)
        {
            return base + 4 + (sz > 0 ? 1 : 0);
        }
        if (sy != 0)
        {
            return base + 6 + (sy > 0 ? 1 : 0);
        }
        return base + 8;
    }
    if (sy != 0 && sz != 0)
    {
        return 18 + (sy > 0 ? 2 : 0) + (sz > 0 ? 1 : 0);
    }
    if (sy == 0 && sz != 0)
    {
        return 22 + (sz > 0 ? 1 : 0);
    }
    if (sy != 0)
    {
        return 24 + (sy > 0 ? 1 : 0);
    }
    return ClassifiedRay3::OOP; // zero direction
}

int sign(float v)
{
    return v < 0.0f ? -1 : (v > 0.0f ? 1 : 0);
}
} // namespace

void ClassifiedRay3::classify()
{
    const Vector3& o = _ray.origin;
    const Vector3& d = _ray.direction;
    // A zero component gets inverse 0, so the slopes that divide by it come out 0 rather than
    // infinite.
    _inverse = Vector3(d.x != 0.0f ? 1.0f / d.x : 0.0f, d.y != 0.0f ? 1.0f / d.y : 0.0f,
                       d.z != 0.0f ? 1.0f / d.z : 0.0f);
    _sYX = d.y * _inverse.x;
    _sXY = d.x * _inverse.y;
    _sZY = d.z * _inverse.y;
    _sYZ = d.y * _inverse.z;
    _sXZ = d.x * _inverse.z;
    _sZX = d.z * _inverse.x;
    // Each constant is the intercept of a projected line: y = sYX x + cXY passes through (o.x,
    // o.y).
    _cXY = o.y - o.x * _sYX;
    _cXZ = o.z - o.x * _sZX;
    _cYX = o.x - o.y * _sXY;
    _cYZ = o.z - o.y * _sZY;
    _cZX = o.x - o.z * _sXZ;
    _cZY = o.y - o.z * _sYZ;
    _class = classOf(sign(d.x), sign(d.y), sign(d.z));
}

} // namespace mvl
