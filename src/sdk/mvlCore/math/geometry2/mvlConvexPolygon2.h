// Planar polygon with a cached convexity and orientation status; convex hull of a point set.
#pragma once

#include "mvlCore/math/types/mvlVector2.h"
#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"

#include <atomic>
#include <cstddef>

namespace mvl
{

/// A polygon meant to be convex, with its status: whether it is convex and in which order its
/// vertices turn. The status is computed on request and cached; editing the vertices through
/// touchVertices marks it unknown again. Const queries may run on one polygon from several
/// threads at once: the cached status is an atomic word, and the computation gives the same
/// result from the stored status and from its own result, so racing threads store one value.
class MVL_API ConvexPolygon2
{
public:
    struct MvlPolygonStatus
    {
        enum Value
        {
            NotConvex = 0,       ///< not convex, or fewer than three vertices
            Unknown = 1,         ///< to be computed
            Clockwise = 2,       ///< convex, clockwise
            CounterClockwise = 3 ///< convex, counter-clockwise
        };
    };

    /// No vertices, status unknown.
    ConvexPolygon2() = default;
    ConvexPolygon2(const Array<Vector2>& vertices, MvlPolygonStatus::Value status)
        : _vertices(vertices), _status(status)
    {
    }
    ConvexPolygon2(const ConvexPolygon2& other)
        : _vertices(other._vertices), _status(other.storedStatus())
    {
    }
    ConvexPolygon2& operator=(const ConvexPolygon2& other)
    {
        _vertices = other._vertices;
        storeStatus(other.storedStatus());
        return *this;
    }

    /// Replaces the vertices; status is taken as given (Unknown to have it computed).
    void setVertices(const Array<Vector2>& vertices, MvlPolygonStatus::Value status)
    {
        _vertices = vertices;
        storeStatus(status);
    }
    const Array<Vector2>& getVertices() const { return _vertices; }
    /// The vertices for editing; the status becomes Unknown.
    Array<Vector2>& touchVertices()
    {
        storeStatus(MvlPolygonStatus::Unknown);
        return _vertices;
    }
    size_t countVertices() const { return _vertices.size(); }
    /// Vertex i; i must be below countVertices().
    const Vector2& getVertex(size_t i) const { return _vertices[i]; }
    const Vector2& operator[](size_t i) const { return _vertices[i]; }

    /// The status. Without force the stored one is returned, unless it is Unknown and
    /// computeIfUnknown is set. Computing walks the turns from the stored status: a turn to the
    /// left (cross product above 1e-5) requires Unknown or CounterClockwise so far, a turn to the
    /// right (below -1e-5) Unknown or Clockwise, a conflict gives NotConvex; straight turns change
    /// nothing. Fewer than three vertices give NotConvex. The result is stored.
    MvlPolygonStatus::Value getStatus(bool force, bool computeIfUnknown) const;

    /// Replaces the vertices by the convex hull of points (Andrew's monotone chain), counter-
    /// clockwise without collinear points, status CounterClockwise. Fewer than three points give
    /// no vertices; a hull of fewer than three vertices (collinear or equal points) is kept with
    /// status NotConvex.
    void computeConvexHull(Array<Vector2> points);

    /// True when self's vertices appear in other, exactly, starting at the vertex equal to self's
    /// first, walking forward when both statuses agree and backward when they differ. Only
    /// self's vertices are walked. Two polygons without vertices are equal; a polygon without
    /// vertices is not equal to one with vertices.
    bool operator==(const ConvexPolygon2& other) const;
    bool operator!=(const ConvexPolygon2& other) const { return !(*this == other); }

private:
    MvlPolygonStatus::Value storedStatus() const
    {
        return static_cast<MvlPolygonStatus::Value>(_status.load(std::memory_order_relaxed));
    }
    void storeStatus(MvlPolygonStatus::Value status) const
    {
        _status.store(status, std::memory_order_relaxed);
    }

    Array<Vector2> _vertices;
    /// A MvlPolygonStatus::Value, written by const queries too.
    mutable std::atomic<int> _status{MvlPolygonStatus::Unknown};
};

} // namespace mvl
