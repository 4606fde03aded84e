// Triangle2 measures.
#include "mvlCore/math/geometry2/mvlTriangle2.h"

#include "mvlCore/math/geometry2/mvlGeometry2.h"

#include <cmath>

namespace mvl
{

const Triangle2& Triangle2::getNullTriangle()
{
    // The function-local static is built on the first call, and every later call returns the same
    // object.
    static const Triangle2 nullTriangle;
    return nullTriangle;
}

void Triangle2::computeBarycenter(Vector2& out, bool refine) const
{
    const Vector2 mean = (_vertices[0] + _vertices[1] + _vertices[2]) / 3.0f;
    if (!refine)
    {
        out = mean;
        return;
    }
    // In exact arithmetic d0 + d1 + d2 is zero, so any nonzero sum is the rounding left in mean,
    // and adding a third of it back corrects mean.
    const Vector2 d0 = _vertices[0] - mean;
    const Vector2 d1 = _vertices[1] - mean;
    const Vector2 d2 = _vertices[2] - mean;
    out = mean + (d0 + d1 + d2) / 3.0f;
}

bool Triangle2::isPoint(float eps) const
{
    return _vertices[1].approxEqual(_vertices[0], eps) &&
           _vertices[2].approxEqual(_vertices[0], eps);
}

bool Triangle2::isDegenerated(float eps) const
{
    const Vector2 e0 = _vertices[1] - _vertices[0];
    const Vector2 e1 = _vertices[2] - _vertices[1];
    const Vector2 e2 = _vertices[0] - _vertices[2];
    return areCollinear(e2, e0, eps) || areCollinear(e0, e1, eps) || areCollinear(e1, e2, eps);
}

float Triangle2::computeHeight(size_t i) const
{
    MVL_ASSERT_MSG(i < 3, "Triangle2 index invalid: %lu", static_cast<unsigned long>(i));
    const Vector2& p = _vertices[i];
    // a and b are the two other vertices: i = 0 gives P1 and P2, i = 1 gives P0 and P2, i = 2
    // gives P0 and P1.
    const Vector2& a = _vertices[i == 0 ? 1 : 0];
    const Vector2& b = _vertices[i == 2 ? 1 : 2];
    const Vector2 d = b - a;
    const float l2 = d.squaredLength();
    // When the two base points coincide there is no line, so the result is the distance to that
    // point; this also avoids dividing by zero.
    if (l2 == 0.0f)
    {
        return (p - a).length();
    }
    // |d x (p - a)| is the area of the parallelogram on the base, and dividing by the base length
    // leaves the height. Example: p = (0, 2), a = (0, 0), b = (3, 0) gives |6| / 3 = 2.
    return std::fabs(d.cross(p - a)) / std::sqrt(l2);
}

float Triangle2::computeSurface() const
{
    return computeHeight(0) * (_vertices[1] - _vertices[2]).length() * 0.5f;
}

} // namespace mvl
