// ConvexPolygon2: status walk, equality and convex hull.
#include "mvlCore/math/geometry2/mvlConvexPolygon2.h"

#include "mvlCore/math/geometry2/mvlGeometry2.h"

#include <algorithm>

namespace mvl
{

ConvexPolygon2::MvlPolygonStatus::Value ConvexPolygon2::getStatus(bool force,
                                                                  bool computeIfUnknown) const
{
    const MvlPolygonStatus::Value stored = storedStatus();
    // Returns the cached value unless forced, or unless it is Unknown and the caller allows
    // computing it.
    if (!force && !(stored == MvlPolygonStatus::Unknown && computeIfUnknown))
    {
        return stored;
    }
    const size_t n = _vertices.size();
    if (n < 3)
    {
        storeStatus(MvlPolygonStatus::NotConvex);
        return MvlPolygonStatus::NotConvex;
    }
    // Walking again from the result gives the result: threads that compute at once, from the
    // stored status or from another's result, all store the same value.
    MvlPolygonStatus::Value status = stored;
    // Each step tests the turn at v1 between consecutive vertices, wrapping around, so all n turns
    // are checked, including those at the first and last vertex. For the square (0,0), (1,0),
    // (1,1), (0,1) every cross product is 1, so the status becomes CounterClockwise.
    for (size_t i = 0; i < n; ++i)
    {
        const Vector2& v0 = _vertices[i];
        const Vector2& v1 = _vertices[(i + 1) % n];
        const Vector2& v2 = _vertices[(i + 2) % n];
        // Positive when v2 lies left of the line from v0 through v1; values within 1e-5 of zero
        // count as straight and leave the status unchanged.
        const float c = (v1 - v0).cross(v2 - v0);
        if (c > 1e-5f)
        {
            if (status != MvlPolygonStatus::Unknown && status != MvlPolygonStatus::CounterClockwise)
            {
                status = MvlPolygonStatus::NotConvex;
                break;
            }
            status = MvlPolygonStatus::CounterClockwise;
        }
        else if (c < -1e-5f)
        {
            if (status != MvlPolygonStatus::Unknown && status != MvlPolygonStatus::Clockwise)
            {
                status = MvlPolygonStatus::NotConvex;
                break;
            }
            status = MvlPolygonStatus::Clockwise;
        }
    }
    storeStatus(status);
    return status;
}

void ConvexPolygon2::computeConvexHull(Array<Vector2> points)
{
    _vertices.clear();
    const size_t n = points.size();
    if (n < 3)
    {
        storeStatus(MvlPolygonStatus::NotConvex);
        return;
    }
    // Sorting by x then y makes the first point the leftmost and the last the rightmost, where the
    // lower chain ends and the upper chain begins.
    std::sort(points.begin(), points.end(), lexicoGraphicCompare);
    Array<Vector2> hull;
    // Room for every point pushed once on each chain; k never exceeds the number of pushes.
    hull.resize(2 * n);
    size_t k = 0;
    auto turnsRight = [&hull](size_t top, const Vector2& p)
    { return (hull[top - 1] - hull[top - 2]).cross(p - hull[top - 2]) <= 0.0f; };
    for (size_t i = 0; i < n; ++i)
    {
        while (k >= 2 && turnsRight(k, points[i]))
        {
            --k;
        }
        hull[k++] = points[i];
    }
    // The upper chain may only pop points it pushed itself, never the rightmost point that ends
    // the lower chain.
    const size_t lowerSize = k + 1;
    // The post-decrement starts at n - 2, since point n - 1 already sits on the hull, and ends
    // with point 0, which closes the loop.
    for (size_t i = n - 1; i-- > 0;)
    {
        while (k >= lowerSize && turnsRight(k, points[i]))
        {
            --k;
        }
        hull[k++] = points[i];
    }
    // The last point repeats the first.
    hull.resize(k - 1);
    _vertices = hull;
    storeStatus(_vertices.size() >= 3 ? MvlPolygonStatus::CounterClockwise
                                      : MvlPolygonStatus::NotConvex);
}

bool ConvexPolygon2::operator==(const ConvexPolygon2& other) const
{
    const size_t n = _vertices.size();
    const size_t m = other._vertices.size();
    if (n == 0 || m == 0)
    {
        return n == m;
    }
    size_t k = 0;
    // Exact equality, so a first vertex that differs only by rounding makes the polygons unequal.
    while (k < m && other._vertices[k] != _vertices[0])
    {
        ++k;
    }
    if (k == m)
    {
        return false;
    }
    if (n < 2)
    {
        return true;
    }
    // Both statuses are computed and cached when unknown; equal statuses walk other forward,
    // different ones backward.
    const bool forward = getStatus(false, true) == other.getStatus(false, true);
    for (size_t i = 1; i < n; ++i)
    {
        // Adding m - 1 steps back by one without unsigned underflow: with m = 4, k = 0 goes to 3.
        k = forward ? (k + 1) % m : (k + m - 1) % m;
        if (_vertices[i] != other._vertices[k])
        {
            return false;
        }
    }
    return true;
}

} // namespace mvl
