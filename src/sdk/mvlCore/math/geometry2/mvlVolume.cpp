// Axis-aligned and bounding boxes: validity, set operations and the ray-slopes test.
#include "mvlCore/math/geometry2/mvlVolume.h"

#include "mvlCore/math/types/mvlMathDefs.h"

#include <ostream>

namespace mvl
{

Volume::~Volume() = default;

void AxisAlignedBox3::validate()
{
    _empty = _min.x > _max.x || _min.y > _max.y || _min.z > _max.z || _min == _max;
}

void AxisAlignedBox3::makeValid()
{
    const Vector3 lo = Vector3::minimum(_min, _max);
    const Vector3 hi = Vector3::maximum(_min, _max);
    _min = lo;
    _max = hi;
    validate();
}

bool AxisAlignedBox3::contains(const Vector3& p, float eps) const
{
    if (_empty)
    {
        return false;
    }
    return _min.x - eps < p.x && p.x < _max.x + eps && _min.y - eps < p.y && p.y < _max.y + eps &&
           _min.z - eps < p.z && p.z < _max.z + eps;
}

void AxisAlignedBox3::retrieveBoundingBox(Vector3& min, Vector3& max) const
{
    min = _min;
    max = _max;
}

AxisAlignedBox3* AxisAlignedBox3::clone() const
{
    return new AxisAlignedBox3(*this);
}

AxisAlignedBox3 AxisAlignedBox3::operator+(const AxisAlignedBox3& o) const
{
    if (_empty)
    {
        return o;
    }
    if (o._empty)
    {
        return *this;
    }
    return AxisAlignedBox3(Vector3::minimum(_min, o._min), Vector3::maximum(_max, o._max));
}

AxisAlignedBox3 AxisAlignedBox3::operator*(const AxisAlignedBox3& o) const
{
    if (_empty || o._empty)
    {
        return AxisAlignedBox3();
    }
    return AxisAlignedBox3(Vector3::maximum(_min, o._min), Vector3::minimum(_max, o._max));
}

bool AxisAlignedBox3::operator==(const AxisAlignedBox3& o) const
{
    if (_empty && o._empty)
    {
        return true;
    }
    // The flags take no part otherwise: a box grown from one point (not empty) equals the box
    // built from that point twice (empty by its extent).
    return _min == o._min && _max == o._max;
}

namespace
{

inline float component(const Vector3& v, int axis)
{
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

} // namespace

bool AxisAlignedBox3::slopesTest(const ClassifiedRay3& ray) const
{
    const Vector3& o = ray.getSource();
    const Vector3& d = ray.getDirection();
    // The origin must not lie beyond the box in the direction of travel, and must lie within
    // the box's extent on the axes the ray does not move along.
    for (int axis = 0; axis < 3; ++axis)
    {
        const float oi = component(o, axis);
        const float di = component(d, axis);
        const float lo = component(_min, axis);
        const float hi = component(_max, axis);
        if (di < 0.0f ? oi < lo : (di > 0.0f ? oi > hi : (oi < lo || oi > hi)))
        {
            return false;
        }
    }
    // For each pair of moving axes (i, j), the projected line j = s_ji i + c must cross the
    // box's rectangle: with a rising line it passes neither above the (i0, j1) corner nor below
    // the (i1, j0) one, with a falling line neither below (i0, j0) nor above (i1, j1).
    struct Pair
    {
        float di, dj;         // direction components
        float sJI, cIJ;       // j as a function of i
        float sIJ, cJI;       // i as a function of j
        float i0, i1, j0, j1; // the box's extent on i and j
    };
    const Pair pairs[3] = {
        {d.x, d.y, ray.getSYX(), ray.getCXY(), ray.getSXY(), ray.getCYX(), _min.x, _max.x, _min.y,
         _max.y},
        {d.y, d.z, ray.getSZY(), ray.getCYZ(), ray.getSYZ(), ray.getCZY(), _min.y, _max.y, _min.z,
         _max.z},
        {d.x, d.z, ray.getSZX(), ray.getCXZ(), ray.getSXZ(), ray.getCZX(), _min.x, _max.x, _min.z,
         _max.z},
    };
    for (const Pair& p : pairs)
    {
        if (p.di == 0.0f || p.dj == 0.0f)
        {
            continue;
        }
        if ((p.di > 0.0f) == (p.dj > 0.0f))
        {
            if (p.sJI * p.i0 - p.j1 + p.cIJ > 0.0f || p.sIJ * p.j0 - p.i1 + p.cJI > 0.0f)
            {
                return false;
            }
        }
        else if (p.sJI * p.i0 - p.j0 + p.cIJ < 0.0f || p.sIJ * p.j1 - p.i1 + p.cJI > 0.0f)
        {
            return false;
        }
    }
    return true;
}

bool AxisAlignedBox3::intersect(const ClassifiedRay3& ray) const
{
    if (_empty)
    {
        return false;
    }
    if (contains(ray.getSource(), 1e-5f))
    {
        return true;
    }
    if (ray.isPoint())
    {
        return false;
    }
    return slopesTest(ray);
}

bool AxisAlignedBox3::intersect(const ClassifiedRay3& ray, float& t) const
{
    t = kFloatMax;
    if (_empty)
    {
        return false;
    }
    if (contains(ray.getSource(), 1e-5f))
    {
        t = 0.0f;
        return true;
    }
    if (ray.isPoint() || !slopesTest(ray))
    {
        return false;
    }
    const Vector3& o = ray.getSource();
    const Vector3& d = ray.getDirection();
    const Vector3& inv = ray.getDirectionInverses();
    float entry = -kFloatMax;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float di = component(d, axis);
        if (di == 0.0f)
        {
            continue;
        }
        const float face = di < 0.0f ? component(_max, axis) : component(_min, axis);
        const float ti = (face - component(o, axis)) * component(inv, axis);
        entry = ti > entry ? ti : entry;
    }
    t = entry;
    return true;
}

std::ostream& operator<<(std::ostream& out, const AxisAlignedBox3& box)
{
    const Vector3& a = box.getMin();
    const Vector3& b = box.getMax();
    return out << "(" << a.x << "," << a.y << "," << a.z << ") (" << b.x << "," << b.y << "," << b.z
               << ")";
}

void BoundingBox3::update(const Vector3& p)
{
    if (_empty)
    {
        _min = p;
        _max = p;
        _empty = false;
        return;
    }
    if (contains(p, 1e-5f))
    {
        return;
    }
    _min = Vector3::minimum(_min, p);
    _max = Vector3::maximum(_max, p);
}

void BoundingBox3::update(const Array<Vector3>& points)
{
    for (const Vector3& p : points)
    {
        update(p);
    }
}

void BoundingBox3::update(const Triangle3& triangle)
{
    update(triangle[0]);
    update(triangle[1]);
    update(triangle[2]);
}

BoundingBox3* BoundingBox3::clone() const
{
    return new BoundingBox3(*this);
}

bool BoundingBox3::areColliding(const BoundingBox3& a, const BoundingBox3& b, float eps)
{
    if (a._empty || b._empty)
    {
        return false;
    }
    return !(a._min.x - eps > b._max.x || b._min.x - eps > a._max.x || a._min.y - eps > b._max.y ||
             b._min.y - eps > a._max.y || a._min.z - eps > b._max.z || b._min.z - eps > a._max.z);
}

} // namespace mvl
