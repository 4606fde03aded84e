// Planar triangle: vertices, edges, measures and random points.
#pragma once

#include "mvlCore/math/geometry2/mvlSegment2.h"
#include "mvlCore/math/types/mvlMathDefs.h"
#include "mvlCore/math/types/mvlVector2.h"
#include "mvlCore/mvlExport.h"
#include "mvlCore/system/debug/mvlAssert.h"

#include <cstddef>
#include <cstdint>

namespace mvl
{

/// A triangle P0, P1, P2; edge i runs from vertex i to vertex (i + 1) mod 3. Either orientation.
/// Vertex and edge indexes must be below 3 (a larger index is a fatal assertion).
class MVL_API Triangle2
{
public:
    /// Three (0, 0) vertices.
    Triangle2() = default;
    Triangle2(const Vector2& p0, const Vector2& p1, const Vector2& p2) : _vertices{p0, p1, p2} {}

    void setVertices(const Vector2& p0, const Vector2& p1, const Vector2& p2)
    {
        _vertices[0] = p0;
        _vertices[1] = p1;
        _vertices[2] = p2;
    }
    void setVertex(size_t i, const Vector2& p) { _vertices[checked(i)] = p; }
    const Vector2& getVertex(size_t i) const { return _vertices[checked(i)]; }
    const Vector2& operator[](size_t i) const { return _vertices[checked(i)]; }
    /// Mutable access to vertex i.
    Vector2& touchVertex(size_t i) { return _vertices[checked(i)]; }

    /// Edge i: from vertex i to vertex (i + 1) mod 3.
    void computeEdge(size_t i, Vector2& a, Vector2& b) const
    {
        a = _vertices[checked(i)];
        b = _vertices[i == 2 ? 0 : i + 1];
    }
    void computeEdge(size_t i, Segment2& edge) const { computeEdge(i, edge.a, edge.b); }

    /// The mean of the vertices; with refine, the mean of the triangle shifted by that mean is
    /// added back, which reduces rounding for triangles far from the origin.
    void computeBarycenter(Vector2& out, bool refine) const;
    /// True when every vertex lies within eps of vertex 0 in both coordinates.
    bool isPoint(float eps) const;
    /// True when two of the edge vectors are collinear within eps (areCollinear).
    bool isDegenerated(float eps) const;
    /// Distance from vertex i to the line through the two others (to that point if they
    /// coincide). i above 2 is fatal: "Triangle2 index invalid: %lu".
    float computeHeight(size_t i) const;
    /// computeHeight(0) |P1 - P2| / 2.
    float computeSurface() const;

    /// r1 P0 + r2 P1 + (1 - r1 - r2) P2 with r1 = draw 2^-32 and r2 = draw 2^-32 (1 - r1), two
    /// draws in that order (not uniform over the area). Rng is any generator whose rand()
    /// returns an unsigned 32-bit draw.
    template <class Rng> void computeRandomPosition(Rng& rng, Vector2& out) const
    {
        const float r1 = unitDraw(rng);
        const float r2 = unitDraw(rng) * (1.0f - r1);
        out = _vertices[0] * r1 + _vertices[1] * r2 + _vertices[2] * (1.0f - r1 - r2);
    }

    /// Exact comparison of the vertices in order.
    bool operator==(const Triangle2& o) const
    {
        return _vertices[0] == o._vertices[0] && _vertices[1] == o._vertices[1] &&
               _vertices[2] == o._vertices[2];
    }
    bool operator!=(const Triangle2& o) const { return !(*this == o); }

    /// A shared triangle with three (0, 0) vertices, built on first use.
    static const Triangle2& getNullTriangle();

private:
    static size_t checked(size_t i)
    {
        MVL_ASSERT_MSG(i < 3, "Triangle2 index invalid: %lu", static_cast<unsigned long>(i));
        return i;
    }

    Vector2 _vertices[3];
};

} // namespace mvl
