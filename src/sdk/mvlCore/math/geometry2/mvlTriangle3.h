// Triangle in space with cached edge axes, unit normal and surface; ray and point tests.
#pragma once

#include "mvlCore/math/geometry2/mvlPlane3.h"
#include "mvlCore/math/geometry2/mvlRay3.h"
#include "mvlCore/math/geometry2/mvlSegment3.h"
#include "mvlCore/math/types/mvlMathDefs.h"
#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/mvlExport.h"
#include "mvlCore/system/debug/mvlAssert.h"

#include <cstddef>
#include <cstdint>

namespace mvl
{

/// A triangle P0, P1, P2 with uAxis = P1 - P0, vAxis = P2 - P0, the unit normal of
/// uAxis x vAxis and the surface, cached by update(). A degenerate triangle has normal (0, 0, 1)
/// and surface 0. Vertex and edge indexes must be below 3 (a larger index is fatal).
class MVL_API Triangle3
{
public:
    /// Three zero vertices (degenerate).
    Triangle3() { update(); }
    Triangle3(const Vector3& p0, const Vector3& p1, const Vector3& p2) : _vertices{p0, p1, p2}
    {
        update();
    }

    /// Replaces the vertices and refreshes the cache.
    void setVertices(const Vector3& p0, const Vector3& p1, const Vector3& p2)
    {
        _vertices[0] = p0;
        _vertices[1] = p1;
        _vertices[2] = p2;
        update();
    }
    /// Recomputes the cached axes, normal and surface from the vertices.
    void update();

    const Vector3& getVertex(size_t i) const { return _vertices[checked(i)]; }
    const Vector3& operator[](size_t i) const { return _vertices[checked(i)]; }
    /// The edge from vertex i mod 3 to vertex (i + 1) mod 3.
    Segment3 getEdge(size_t i) const { return Segment3(_vertices[i % 3], _vertices[(i + 1) % 3]); }
    const Vector3& getUAxis() const { return _uAxis; }
    const Vector3& getVAxis() const { return _vAxis; }
    const Vector3& getNormal() const { return _normal; }
    /// The normal turned to face p: negated when (p - P0).normal < 0.
    Vector3 getNormal(const Vector3& p) const
    {
        return (p - _vertices[0]).dot(_normal) < 0.0f ? -_normal : _normal;
    }
    float getSurface() const { return _surface; }
    /// The plane through the three vertices.
    Plane3 getPlane() const { return Plane3(_vertices[0], _vertices[1], _vertices[2]); }
    /// P0 + u uAxis + v vAxis.
    Vector3 computePositionFromUV(float u, float v) const
    {
        return _vertices[0] + _uAxis * u + _vAxis * v;
    }
    /// The mean of the vertices; with refine, the mean of the deviations from it is added.
    Vector3 getBarycenter(bool refine) const;
    /// r1 P0 + r2 P1 + (1 - r1 - r2) P2 with r1 = draw 2^-32, r2 = draw 2^-32 (1 - r1). Rng is
    /// any generator whose rand() returns an unsigned 32-bit draw.
    template <class Rng> Vector3 getRandomPoint(Rng& rng) const
    {
        const float r1 = unitDraw(rng);
        const float r2 = unitDraw(rng) * (1.0f - r1);
        return _vertices[0] * r1 + _vertices[1] * r2 + _vertices[2] * (1.0f - r1 - r2);
    }

    /// True when an edge is degenerate (its ends equal within eps per component).
    bool isDegenerated(float eps) const;
    /// True when a vertex of self equals a vertex of other within eps per component.
    bool vertexInCommon(const Triangle3& other, float eps) const;
    /// True when p, judged by its projection on the plane, lies in the triangle within eps (in
    /// the barycentric coordinates). Degenerate triangles test their segment or point.
    bool contains(const Vector3& p, float eps) const;

    /// Moeller-Trumbore: true when the ray (from its origin, t >= 0) hits the triangle, edges
    /// included; t, u, v give the hit origin + t direction = P0 + u uAxis + v vAxis. Parallel
    /// rays (|det| < 1e-25) miss. The outputs are meaningful only on success.
    bool intersection(const Ray3& ray, float& t, float& u, float& v) const;
    /// t, u and v of the ray's line against the whole plane, without range checks; false only
    /// when |det| < 1e-6.
    bool generalIntersection(const Ray3& ray, float& t, float& u, float& v) const;
    /// True when the segment crosses the triangle; hit is the crossing point.
    bool intersection(const Segment3& segment, Vector3& hit) const;
    /// Projects p onto the triangle along the normal: true, with p moved onto the triangle, when
    /// the projection falls inside it; otherwise false and p unchanged.
    bool projectOn(Vector3& p) const;
    /// d - 2 (d.n) n.
    Vector3 reflectionDirection(const Vector3& d) const
    {
        return d - _normal * (2.0f * d.dot(_normal));
    }
    /// The reflection of the ray's direction with the normal turned to face its origin.
    Vector3 reflectionDirection(const Ray3& ray) const
    {
        const Vector3 n = getNormal(ray.origin);
        return ray.direction - n * (2.0f * ray.direction.dot(n));
    }
    /// pi/2 minus the slope of the triangle: pi/2 for a horizontal triangle, 0 for a vertical
    /// one.
    float xyAngle() const;

    /// Translation by v.
    Triangle3 operator+(const Vector3& v) const
    {
        return Triangle3(_vertices[0] + v, _vertices[1] + v, _vertices[2] + v);
    }
    /// Exact comparison of the vertices in order.
    bool operator==(const Triangle3& o) const
    {
        return _vertices[0] == o._vertices[0] && _vertices[1] == o._vertices[1] &&
               _vertices[2] == o._vertices[2];
    }
    bool operator!=(const Triangle3& o) const { return !(*this == o); }

private:
    static size_t checked(size_t i)
    {
        MVL_ASSERT_MSG(i < 3, "Triangle3 index invalid: %lu", static_cast<unsigned long>(i));
        return i;
    }

    Vector3 _vertices[3];
    Vector3 _uAxis;
    Vector3 _vAxis;
    Vector3 _normal = Vector3(0.0f, 0.0f, 1.0f);
    float _surface = 0.0f;
};

} // namespace mvl
