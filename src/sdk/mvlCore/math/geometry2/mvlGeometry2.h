// Planar containment, intersection, distance and collision tests with a tolerance eps.
#pragma once

#include "mvlCore/math/geometry2/mvlBox2.h"
#include "mvlCore/math/geometry2/mvlCircle2.h"
#include "mvlCore/math/geometry2/mvlConvexPolygon2.h"
#include "mvlCore/math/geometry2/mvlSegment2.h"
#include "mvlCore/math/geometry2/mvlTriangle2.h"
#include "mvlCore/math/types/mvlVector2.h"
#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"

#include <cstddef>

namespace mvl
{

// cross(u, v) = u.x v.y - u.y v.x throughout. eps is a tolerance, >= 0. Functions named
// distance2 return squared distances.

// ---- containment ----

/// Strict test in the box's own frame: -eps < u < width + eps and -eps < v < height + eps.
MVL_API bool contains(const Box2& box, const Vector2& p, float eps);
/// radius2 + eps > |p - center|^2 (eps is added to the squared radius).
MVL_API bool contains(const Circle2& circle, const Vector2& p, float eps);
/// Signed-area test accepting both orientations; signed areas within +-eps count as zero, and a
/// degenerate triangle contains the points of its line between its vertices.
MVL_API bool contains(const Triangle2& triangle, const Vector2& p, float eps);
/// cross(previous - p, vertex - p) > -eps for every edge, starting with (last, first); assumes
/// counter-clockwise vertices. A polygon without vertices contains nothing.
MVL_API bool contains(const ConvexPolygon2& polygon, const Vector2& p, float eps);
/// Even-odd crossing test on any simple or self-intersecting polygon.
MVL_API bool contains(const Array<Vector2>& polygon, const Vector2& p);
/// Crossing test with tolerance: with eps > 0, true when p is within eps of a vertex in both
/// coordinates, or when the crossing test succeeds at p or at one of the four points p +
/// (+-eps, +-eps). With eps <= 0 it is mvlContainsInPolygon.
MVL_API bool containsInPolygon(const Vector2* vertices, size_t count, const Vector2& p, float eps);
/// Even-odd crossing test over count vertices (zero vertices give false).
MVL_API bool mvlContainsInPolygon(const Vector2* vertices, size_t count, const Vector2& p);

// ---- collisions ----

/// Overlap of two axis-aligned rectangles given by their corners, widened by eps.
MVL_API bool mvlAreColliding(const Vector2& aMin, const Vector2& aMax, const Vector2& bMin,
                             const Vector2& bMax, float eps);
/// Triangle against an axis-aligned rectangle (corners rectMin, rectMax).
MVL_API bool areColliding(const Triangle2& triangle, const Vector2& rectMin, const Vector2& rectMax,
                          float eps);
/// Segment against an axis-aligned rectangle (corners rectMin, rectMax).
MVL_API bool areColliding(const Segment2& segment, const Vector2& rectMin, const Vector2& rectMax,
                          float eps);
/// Triangle against triangle: bounding boxes with eps first, then the orientation-predicate
/// overlap test of Guigue and Devillers (touching counts); a triangle that is a point within eps
/// collides when it lies in the other (contains with eps). A flat triangle (three collinear
/// vertices) collides when an edge crosses an edge of the other or a vertex of one lies in the
/// other.
MVL_API bool areColliding(const Triangle2& a, const Triangle2& b, float eps);

// ---- intersections ----

/// Lines p + t u and q + s v: s, the parameter on the second line, and true; for parallel lines
/// s = 3.4028235e38 and false.
MVL_API bool intersection(const Vector2& p, const Vector2& u, const Vector2& q, const Vector2& v,
                          float& s);
/// Both parameters. Parallel lines: the same line gives t = s = 0 and true, distinct ones
/// t = s = 3.4028235e38 and false.
MVL_API bool intersection(const Vector2& p, const Vector2& u, float& t, const Vector2& q,
                          const Vector2& v, float& s);
/// True when the closed segments share a point. Collinear segments are compared as intervals on
/// x (on y when all four x coordinates are equal); touching counts.
MVL_API bool intersection(const Segment2& s1, const Segment2& s2);
/// True when either vector is zero within eps, or |cross(u, v)| <= eps.
MVL_API bool areCollinear(const Vector2& u, const Vector2& v, float eps);

/// Barycentric coordinates of p in (a, b, c): out[0] for a, out[1] for b, out[2] for c,
/// summing to 1. A degenerate triangle is handled along its longest edge; one whose edges are
/// all shorter than about 0.003 gives three thirds (0.33333334).
MVL_API void computeBarycentricsCoordinates(const Vector2& p, const Vector2& a, const Vector2& b,
                                            const Vector2& c, float out[3]);
/// a.x < b.x, or a.x == b.x and a.y < b.y.
MVL_API bool lexicoGraphicCompare(const Vector2& a, const Vector2& b);

// ---- distances ----

MVL_API float distance2(const Vector2& p, const Segment2& segment);
/// Squared distance between the closest points of two segments (clamped closest approach).
MVL_API float distance2(const Segment2& s1, const Segment2& s2);
/// 0 inside the box, else the squared distance to it.
MVL_API float distance2(const Box2& box, const Vector2& p);
/// 0 when an end point lies in the triangle (eps 1e-5), else the edge distance.
MVL_API float distance2(const Triangle2& triangle, const Segment2& segment);
/// 0 when p lies in the triangle (eps 1e-5), else the distance to the nearest edge.
MVL_API float distance(const Triangle2& triangle, const Vector2& p);
/// Smallest squared distance between edges (nine pairs), ignoring containment; stops at 0.
MVL_API float distance2Optimized(const Triangle2& a, const Triangle2& b);
/// Smallest squared distance between the triangle's edges and the segment, ignoring containment.
MVL_API float distance2Optimized(const Triangle2& triangle, const Segment2& segment);
/// Smallest squared distance between the triangle's edges and p, ignoring containment.
MVL_API float distance2Optimized(const Triangle2& triangle, const Vector2& p);

/// The two points where the tangents from p touch the circle; false (t1, t2 unchanged) when p
/// lies in the circle (eps 1e-5).
MVL_API bool circleTangents(const Circle2& circle, const Vector2& p, Vector2& t1, Vector2& t2);

} // namespace mvl
