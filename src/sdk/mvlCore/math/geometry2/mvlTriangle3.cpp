// Triangle3: cache, containment and ray tests.
#include "mvlCore/math/geometry2/mvlTriangle3.h"

#include "mvlCore/math/types/mvlRotationConversions.h"

#include <cmath>

namespace mvl
{

void Triangle3::update()
{
    // The ray tests and computePositionFromUV read these axes, so update must run after every
    // change to a vertex.
    _uAxis = _vertices[1] - _vertices[0];
    _vAxis = _vertices[2] - _vertices[0];
    const Vector3 c = _uAxis.cross(_vAxis);
    const float length = c.length();
    // |uAxis x vAxis| is twice the area. It is zero for collinear or coincident vertices, which
    // then get the fallback normal. Example: P0 = (0, 0, 0), P1 = (2, 0, 0), P2 = (0, 2, 0) gives
    // a cross product of (0, 0, 4), a normal of (0, 0, 1) and a surface of 2.
    if (length != 0.0f)
    {
        _normal = c / length;
        _surface = length * 0.5f;
    }
    else
    {
        _normal = Vector3(0.0f, 0.0f, 1.0f);
        _surface = 0.0f;
    }
}

Vector3 Triangle3::getBarycenter(bool refine) const
{
    const Vector3 mean = (_vertices[0] + _vertices[1] + _vertices[2]) / 3.0f;
    if (!refine)
    {
        return mean;
    }
    const Vector3 deviation =
        ((_vertices[0] - mean) + (_vertices[1] - mean) + (_vertices[2] - mean)) / 3.0f;
    return mean + deviation;
}

bool Triangle3::isDegenerated(float eps) const
{
    // Only edges whose two ends coincide count, so three distinct collinear vertices are not
    // degenerate here.
    return getEdge(0).isDegenerated(eps) || getEdge(1).isDegenerated(eps) ||
           getEdge(2).isDegenerated(eps);
}

bool Triangle3::vertexInCommon(const Triangle3& other, float eps) const
{
    for (const Vector3& a : _vertices)
    {
        for (const Vector3& b : other._vertices)
        {
            if (a.approxEqual(b, eps))
            {
                return true;
            }
        }
    }
    return false;
}

bool Triangle3::contains(const Vector3& p, float eps) const
{
    const Vector3& p0 = _vertices[0];
    const Vector3& p1 = _vertices[1];
    const Vector3& p2 = _vertices[2];
    // Exact equality picks out the coincident cases, and near-duplicates fall through to the
    // barycentric test.
    const bool e01 = p0 == p1;
    const bool e12 = p1 == p2;
    const bool e20 = p2 == p0;
    if (e01 && e12)
    {
        return p.approxEqual(p0, eps);
    }
    if (e01)
    {
        return Segment3(p1, p2).contains(p, eps);
    }
    if (e12 || e20)
    {
        return Segment3(p0, p1).contains(p, eps);
    }
    const Vector3 e0 = p1 - p0;
    const Vector3 e1 = p2 - p0;
    const Vector3 w = p - p0;
    const float d00 = e0.dot(e0);
    const float d01 = e0.dot(e1);
    const float d11 = e1.dot(e1);
    const float d0w = e0.dot(w);
    const float d1w = e1.dot(w);
    // den = |e0|^2 |e1|^2 - (e0.e1)^2 equals |e0 x e1|^2, which is zero for collinear vertices.
    // Writing the test as !(den > 0) also routes NaN to the fallback.
    const float den = d11 * d00 - d01 * d01;
    if (!(den > 0.0f))
    {
        // Three distinct collinear vertices: the triangle is the segment they span.
        return getEdge(0).contains(p, eps) || getEdge(1).contains(p, eps) ||
               getEdge(2).contains(p, eps);
    }
    // alpha weighs e1 and beta weighs e0 in the least-squares fit of w, so any offset of p from
    // the plane is ignored. Example: the unit triangle with p = (0.25, 0.25, 5) gives alpha = beta
    // = 0.25, so the point is reported inside.
    const float alpha = (d00 * d1w - d01 * d0w) / den;
    const float beta = (d11 * d0w - d01 * d1w) / den;
    return alpha >= -eps && beta >= -eps && alpha + beta < 1.0f + eps;
}

bool Triangle3::intersection(const Ray3& ray, float& t, float& u, float& v) const
{
    const Vector3 p = ray.direction.cross(_vAxis);
    // det is zero when the direction lies parallel to the triangle's plane.
    const float det = _uAxis.dot(p);
    if (std::fabs(det) < 1e-25f)
    {
        return false;
    }
    const float invDet = 1.0f / det;
    const Vector3 s = ray.origin - _vertices[0];
    u = s.dot(p) * invDet;
    // This one test rejects both u < 0 and u > 1.
    if (std::fabs(u - 0.5f) > 0.5f)
    {
        return false;
    }
    const Vector3 q = s.cross(_uAxis);
    v = ray.direction.dot(q) * invDet;
    if (v < 0.0f || u + v > 1.0f)
    {
        return false;
    }
    t = _vAxis.dot(q) * invDet;
    // Hits behind the origin are rejected.
    return t >= 0.0f;
}

bool Triangle3::generalIntersection(const Ray3& ray, float& t, float& u, float& v) const
{
    const Vector3 p = ray.direction.cross(_vAxis);
    const float det = _uAxis.dot(p);
    // This threshold is far looser than the 1e-25 used by intersection.
    if (det > -1e-6f && det < 1e-6f)
    {
        return false;
    }
    const float invDet = 1.0f / det;
    const Vector3 s = ray.origin - _vertices[0];
    const Vector3 q = s.cross(_uAxis);
    u = s.dot(p) * invDet;
    v = ray.direction.dot(q) * invDet;
    t = _vAxis.dot(q) * invDet;
    return true;
}

bool Triangle3::intersection(const Segment3& segment, Vector3& hit) const
{
    // The direction is normalised so that t is a distance that can be compared with the length. A
    // zero-length segment gets a zero direction, which makes det 0 and returns false.
    const Ray3 ray(segment.a, segment.getNormalizedVector());
    float t;
    float u;
    float v;
    if (!intersection(ray, t, u, v) || t > segment.getLength())
    {
        return false;
    }
    hit = ray.origin + ray.direction * t;
    return true;
}

bool Triangle3::projectOn(Vector3& p) const
{
    // Negating the normal that faces p points the ray toward the plane. A point on the plane keeps
    // the cached normal and hits with t = 0.
    const Ray3 ray(p, -getNormal(p));
    float t;
    float u;
    float v;
    if (!intersection(ray, t, u, v))
    {
        return false;
    }
    p = ray.origin + ray.direction * t;
    return true;
}

float Triangle3::xyAngle() const
{
    Vector3 n = _normal;
    // Turning the normal upward makes the result independent of the winding order.
    if (n.z < 0.0f)
    {
        n = -n;
    }
    const Vector3 horizontal(n.x, n.y, 0.0f);
    // For a horizontal triangle the horizontal part of the normal is a zero vector, which has no
    // angle, so pi/2 is returned directly.
    if (horizontal.x == 0.0f && horizontal.y == 0.0f)
    {
        return kHalfPi;
    }
    return angle(n, horizontal);
}

} // namespace mvl
