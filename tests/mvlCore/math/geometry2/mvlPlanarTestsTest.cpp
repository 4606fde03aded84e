// Planar intersections, distances, barycentric coordinates and collision tests.
#include "mvlCore/math/geometry2/mvlGeometry2.h"
#include "mvlGeometry2TestHelpers.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace mvl;
using mvltest::Lcg;

namespace
{

TEST(SegmentIntersectionTest, TouchingParallelCollinearAndDegenerate)
{
    struct Case
    {
        const char* name;
        Segment2 s1;
        Segment2 s2;
        bool expected;
    };
    const Vector2 o(0, 0);
    // Each case runs in both argument orders, so the result must be symmetric; touching ends, T
    // junctions and collinear overlap count as meeting, even when one segment runs backward, and
    // zero-length segments meet only what they lie on.
    const Case cases[] = {
        {"crossing", {o, Vector2(2, 2)}, {Vector2(0, 2), Vector2(2, 0)}, true},
        {"touching ends", {o, Vector2(1, 0)}, {Vector2(1, 0), Vector2(1, 5)}, true},
        {"T junction", {o, Vector2(2, 0)}, {Vector2(1, 0), Vector2(1, 5)}, true},
        {"apart", {o, Vector2(1, 0)}, {Vector2(2, -1), Vector2(2, 1)}, false},
        {"parallel", {o, Vector2(1, 0)}, {Vector2(0, 1), Vector2(1, 1)}, false},
        {"collinear touching", {o, Vector2(1, 0)}, {Vector2(1, 0), Vector2(2, 0)}, true},
        {"collinear overlapping", {o, Vector2(2, 0)}, {Vector2(3, 0), Vector2(1, 0)}, true},
        {"collinear apart", {o, Vector2(1, 0)}, {Vector2(1.5f, 0), Vector2(2, 0)}, false},
        {"vertical collinear", {o, Vector2(0, 1)}, {Vector2(0, 2), Vector2(0, 1)}, true},
        {"vertical collinear apart", {o, Vector2(0, 1)}, {Vector2(0, 2), Vector2(0, 3)}, false},
        {"point on segment", {Vector2(0.5f, 0), Vector2(0.5f, 0)}, {o, Vector2(1, 0)}, true},
        {"point beyond segment on its line",
         {Vector2(5, 0), Vector2(5, 0)},
         {o, Vector2(1, 0)},
         false},
        {"point beside vertical segment",
         {Vector2(0, 5), Vector2(0, 5)},
         {o, Vector2(0, 1)},
         false},
        {"equal points", {Vector2(1, 2), Vector2(1, 2)}, {Vector2(1, 2), Vector2(1, 2)}, true},
        {"points on one vertical",
         {Vector2(1, 2), Vector2(1, 2)},
         {Vector2(1, 3), Vector2(1, 3)},
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(intersection(c.s1, c.s2), c.expected);
        EXPECT_EQ(intersection(c.s2, c.s1), c.expected);
    }
}

TEST(LineIntersectionTest, ParametersAndParallelLines)
{
    float s = 0;
    float t = 0;
    // Each line is a point plus a direction: (2, -1) + 0.5 * (0, 2) = (2, 0), which the first line
    // reaches at 2 * (1, 0), so t = 2 and s = 0.5.
    EXPECT_TRUE(intersection(Vector2(0, 0), Vector2(1, 0), Vector2(2, -1), Vector2(0, 2), s));
    EXPECT_FLOAT_EQ(s, 0.5f);
    EXPECT_TRUE(intersection(Vector2(0, 0), Vector2(1, 0), t, Vector2(2, -1), Vector2(0, 2), s));
    EXPECT_FLOAT_EQ(t, 2.0f);
    EXPECT_FLOAT_EQ(s, 0.5f);
    // Parallel distinct lines return false and set the parameter to the float maximum.
    EXPECT_FALSE(intersection(Vector2(0, 0), Vector2(1, 1), Vector2(0, 1), Vector2(2, 2), s));
    EXPECT_EQ(s, 3.4028235e38f);
    EXPECT_FALSE(intersection(Vector2(0, 0), Vector2(1, 1), t, Vector2(0, 1), Vector2(2, 2), s));
    EXPECT_EQ(t, 3.4028235e38f);
    // Coincident lines, with (3, 3) lying on the first one, return true with both parameters 0.
    EXPECT_TRUE(intersection(Vector2(0, 0), Vector2(1, 1), t, Vector2(3, 3), Vector2(2, 2), s));
    EXPECT_EQ(t, 0.0f);
    EXPECT_EQ(s, 0.0f);
}

TEST(CollinearTest, ZeroVectorsAndCrossProducts)
{
    // A zero vector is collinear with anything and opposite directions count; (1, 0) and (1, 0.01)
    // have cross product 0.01, under eps 0.02.
    EXPECT_TRUE(areCollinear(Vector2(0, 0), Vector2(1, 5), 1e-5f));
    EXPECT_TRUE(areCollinear(Vector2(1, 2), Vector2(-2, -4), 1e-5f));
    EXPECT_FALSE(areCollinear(Vector2(1, 0), Vector2(0, 1), 1e-5f));
    EXPECT_TRUE(areCollinear(Vector2(1, 0), Vector2(1, 0.01f), 0.02f));
    // Compares x first, then y, and strictly: equal points give false.
    EXPECT_TRUE(lexicoGraphicCompare(Vector2(0, 5), Vector2(1, 0)));
    EXPECT_TRUE(lexicoGraphicCompare(Vector2(1, 0), Vector2(1, 1)));
    EXPECT_FALSE(lexicoGraphicCompare(Vector2(1, 1), Vector2(1, 1)));
}

TEST(BarycentricTest, RegularDegenerateAndFarTriangles)
{
    struct Case
    {
        const char* name;
        Vector2 p, a, b, c;
        float expected[3];
    };
    // The outside case traces as -1 * (0, 0) + 2 * (1, 0) + 0 * (0, 1) = (2, 0). With all corners
    // equal every weight is a third whatever p is; on collinear corners the weight goes to the two
    // ends of the longest side, with p = (1, 0) halfway between them.
    const Case cases[] = {
        {"at a", Vector2(0, 0), Vector2(0, 0), Vector2(1, 0), Vector2(0, 1), {1, 0, 0}},
        {"at c", Vector2(0, 1), Vector2(0, 0), Vector2(1, 0), Vector2(0, 1), {0, 0, 1}},
        {"centroid",
         Vector2(1, 1),
         Vector2(0, 0),
         Vector2(3, 0),
         Vector2(0, 3),
         {1.0f / 3, 1.0f / 3, 1.0f / 3}},
        {"outside", Vector2(2, 0), Vector2(0, 0), Vector2(1, 0), Vector2(0, 1), {-1, 2, 0}},
        {"large, scaled",
         Vector2(50, 50),
         Vector2(0, 0),
         Vector2(100, 0),
         Vector2(0, 100),
         {0, 0.5f, 0.5f}},
        {"all equal",
         Vector2(3, 3),
         Vector2(1, 1),
         Vector2(1, 1),
         Vector2(1, 1),
         {0.33333334f, 0.33333334f, 0.33333334f}},
        {"collinear, a - c longest",
         Vector2(1, 0),
         Vector2(2, 0),
         Vector2(1.5f, 0),
         Vector2(0, 0),
         {0.5f, 0, 0.5f}},
        {"collinear, b - c longest",
         Vector2(1, 0),
         Vector2(1.5f, 0),
         Vector2(2, 0),
         Vector2(0, 0),
         {0, 0.5f, 0.5f}},
        {"collinear, a - b longest",
         Vector2(1, 0),
         Vector2(0, 0),
         Vector2(2, 0),
         Vector2(1.5f, 0),
         {0.5f, 0.5f, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Filled with 9 so any weight left unwritten fails.
        float out[3] = {9, 9, 9};
        computeBarycentricsCoordinates(c.p, c.a, c.b, c.c, out);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(out[i], c.expected[i], 1e-6f) << i;
        }
    }
}

// Exact planar point-segment reference, evaluated in double.
double pointSegment2(const Vector2& p, const Segment2& s)
{
    // Double-precision reference: the parameter of the foot is clamped to [0, 1], and a
    // zero-length segment uses its start point.
    const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
    const double l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((p.x - s.a.x) * dx + (p.y - s.a.y) * dy) / l2 : 0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    const double ex = s.a.x + t * dx - p.x, ey = s.a.y + t * dy - p.y;
    return ex * ex + ey * ey;
}

double segmentSegment2(const Segment2& s1, const Segment2& s2)
{
    // Segments that do not cross are nearest at one of the four end points, so the minimum of the
    // four end-point distances is exact.
    if (intersection(s1, s2))
    {
        return 0;
    }
    return std::fmin(std::fmin(pointSegment2(s1.a, s2), pointSegment2(s1.b, s2)),
                     std::fmin(pointSegment2(s2.a, s1), pointSegment2(s2.b, s1)));
}

TEST(SegmentDistanceTest, MatchesTheExactDistanceAtEveryScale)
{
    // Small segments: with fixed 0.001 thresholds these read as parallel and snap to their ends.
    const Segment2 small1(Vector2(0, 0), Vector2(0.01f, 0));
    const Segment2 small2(Vector2(0.005f, 0.001f), Vector2(0.005f, 0.002f));
    // The nearest pair is (0.005, 0) and (0.005, 0.001): squared distance 1e-6.
    EXPECT_NEAR(distance2(small1, small2), 1e-6f, 1e-9f);
    // Footprint scale: segments crossing a tenth of the way along the first one. A fixed 0.001
    // threshold on the numerators snaps that parameter to 0 and reports 0.03 apart.
    const Segment2 m1(Vector2(0, 0), Vector2(0.3f, 0));
    const Segment2 m2(Vector2(0.03f, -0.1f), Vector2(0.03f, 0.1f));
    // m2 crosses m1 at (0.03, 0), giving 0; m3 starts 0.1 above that point, giving 0.01.
    EXPECT_NEAR(distance2(m1, m2), 0.0f, 1e-9f);
    const Segment2 m3(Vector2(0.03f, 0.1f), Vector2(0.03f, 0.4f));
    EXPECT_NEAR(distance2(m1, m3), 0.01f, 1e-7f);

    Lcg lcg(5);
    // Three scales three orders of magnitude apart, each with 300 seeded pairs; the tolerance
    // grows with the scale squared plus a small relative part.
    for (float scale : {0.001f, 1.0f, 100.0f})
    {
        for (int i = 0; i < 300; ++i)
        {
            auto pt = [&] { return Vector2(lcg.uniform(-1, 1), lcg.uniform(-1, 1)) * scale; };
            const Segment2 s1(pt(), pt());
            const Segment2 s2(pt(), pt());
            const double expected = segmentSegment2(s1, s2);
            EXPECT_NEAR(distance2(s1, s2), expected, 1e-4 * scale * scale + 1e-5 * expected)
                << "scale " << scale << " case " << i;
        }
    }
    // Parallel and degenerate segments.
    EXPECT_NEAR(
        distance2(Segment2(Vector2(0, 0), Vector2(1, 0)), Segment2(Vector2(2, 1), Vector2(3, 1))),
        2.0f, 1e-6f);
    // Parallel: (1, 0) to (2, 1) gives 1 + 1 = 2; the point (0, 0) lies 2 below the segment at y =
    // 2, giving 4; the points (3, 4) and (0, 0) give 9 + 16 = 25.
    EXPECT_NEAR(
        distance2(Segment2(Vector2(0, 0), Vector2(0, 0)), Segment2(Vector2(-1, 2), Vector2(1, 2))),
        4.0f, 1e-6f);
    EXPECT_NEAR(
        distance2(Segment2(Vector2(3, 4), Vector2(3, 4)), Segment2(Vector2(0, 0), Vector2(0, 0))),
        25.0f, 1e-5f);
}

TEST(PointDistanceTest, PointToSegmentAndTriangle)
{
    const Segment2 s(Vector2(0, 0), Vector2(2, 0));
    // (1, 3) is 3 above the segment; (-3, 4) and (5, 4) are nearest its ends (0, 0) and (2, 0), 3
    // and 4 off, giving 25; the tiny segment near (1, 1) gives 16 + 9 = 25.
    EXPECT_FLOAT_EQ(distance2(Vector2(1, 3), s), 9.0f);
    EXPECT_FLOAT_EQ(distance2(Vector2(-3, 4), s), 25.0f);
    EXPECT_FLOAT_EQ(distance2(Vector2(5, 4), s), 25.0f);
    EXPECT_FLOAT_EQ(distance2(Vector2(5, 4), Segment2(Vector2(1, 1), Vector2(1, 1.0001f))), 25.0f);

    const Triangle2 t(Vector2(0, 0), Vector2(4, 0), Vector2(0, 4));
    // distance is not squared: 0 inside, 3 below the base for (2, -3), and |3 + 3 - 4| / sqrt 2 =
    // sqrt 2 from the hypotenuse x + y = 4 for (3, 3).
    EXPECT_EQ(distance(t, Vector2(1, 1)), 0.0f);
    EXPECT_FLOAT_EQ(distance(t, Vector2(2, -3)), 3.0f);
    EXPECT_NEAR(distance(t, Vector2(3, 3)), std::sqrt(2.0f), 1e-6f);
    EXPECT_NEAR(distance2Optimized(t, Vector2(1, 1)), 1.0f, 1e-6f); // ignores containment
    // A segment inside the triangle, one crossing it, one beside it.
    EXPECT_EQ(distance2(t, Segment2(Vector2(1, 1), Vector2(1.5f, 1))), 0.0f);
    EXPECT_EQ(distance2(t, Segment2(Vector2(-1, 1), Vector2(5, 1))), 0.0f);
    // The segment at x = -2 stays 2 from the edge x = 0, giving 4.
    EXPECT_NEAR(distance2(t, Segment2(Vector2(-2, 1), Vector2(-2, 3))), 4.0f, 1e-6f);
    const Triangle2 far(Vector2(10, 0), Vector2(12, 0), Vector2(10, 2));
    // The nearest points (4, 0) and (10, 0), 6 apart, give 36; a shared vertex (4, 0) gives 0.
    EXPECT_NEAR(distance2Optimized(t, far), 36.0f, 1e-5f);
    EXPECT_EQ(distance2Optimized(t, Triangle2(Vector2(4, 0), Vector2(5, 0), Vector2(5, 1))), 0.0f);
}

TEST(CircleTangentsTest, TangentPointsLieOnTheCircleAtRightAngles)
{
    const Circle2 c(Vector2(1, 2), 2.0f, false);
    // Outputs are pre-filled with (9, 9): for (2, 2), 1 from the centre and so inside the circle,
    // the call returns false and leaves them unchanged.
    Vector2 t1(9, 9);
    Vector2 t2(9, 9);
    EXPECT_FALSE(circleTangents(c, Vector2(2, 2), t1, t2));
    EXPECT_EQ(t1, Vector2(9, 9));
    const Vector2 p(7, 5);
    ASSERT_TRUE(circleTangents(c, p, t1, t2));
    // Each tangent point lies on the circle and the radius to it is perpendicular to the line from
    // p; the two points must differ.
    for (const Vector2& t : {t1, t2})
    {
        EXPECT_NEAR((t - c.getCenter()).length(), 2.0f, 1e-5f);
        EXPECT_NEAR((t - c.getCenter()).dot(t - p), 0.0f, 1e-4f);
    }
    EXPECT_GT((t1 - t2).length(), 1.0f);
}

TEST(RectangleCollisionTest, SegmentsAndTriangles)
{
    const Vector2 lo(0, 0);
    const Vector2 hi(2, 1);
    struct SegmentCase
    {
        const char* name;
        Segment2 s;
        float eps;
        bool expected;
    };
    // Rectangle from (0, 0) to (2, 1): the corner case passes through (0, 0) on x + y = 0, the
    // outside one runs along x + y = -1, and the edge case lies on y = 1.
    const SegmentCase segments[] = {
        {"inside", {Vector2(0.5f, 0.5f), Vector2(1, 0.5f)}, 0, true},
        {"crossing", {Vector2(-1, 0.5f), Vector2(3, 0.5f)}, 0, true},
        {"corner to corner outside", {Vector2(-1, 0), Vector2(0, -1)}, 0, false},
        {"touching a corner", {Vector2(-1, 1), Vector2(1, -1)}, 0, true},
        {"end point within eps", {Vector2(-0.05f, 0.5f), Vector2(-1, 0.5f)}, 0.1f, true},
        {"end point beyond eps", {Vector2(-0.5f, 0.5f), Vector2(-1, 0.5f)}, 0.1f, false},
        // eps widens the end-point and bounding-box tests only, not the edge crossings.
        {"passing within eps", {Vector2(-0.05f, -1), Vector2(-0.05f, 2)}, 0.1f, false},
        {"along an edge", {Vector2(-1, 1), Vector2(3, 1)}, 0, true},
    };
    for (const SegmentCase& c : segments)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(areColliding(c.s, lo, hi, c.eps), c.expected);
    }
    struct TriangleCase
    {
        const char* name;
        Triangle2 t;
        bool expected;
    };
    // In the bounding-box-only case the triangle's box reaches into the rectangle, but its edge
    // from (1.9, 3) to (3, 0.5) stays above y = 2.7 up to x = 2; the corner case meets at (2, 1).
    const TriangleCase triangles[] = {
        {"rectangle inside triangle", {Vector2(-5, -5), Vector2(10, -5), Vector2(-5, 10)}, true},
        {"triangle inside rectangle",
         {Vector2(0.5f, 0.2f), Vector2(1, 0.2f), Vector2(1, 0.8f)},
         true},
        {"edges crossing", {Vector2(1, -1), Vector2(1.5f, 2), Vector2(0.5f, 2)}, true},
        {"bounding boxes overlap only", {Vector2(1.9f, 3), Vector2(3, 0.5f), Vector2(3, 3)}, false},
        {"far away", {Vector2(5, 5), Vector2(6, 5), Vector2(5, 6)}, false},
        {"touching a corner", {Vector2(2, 1), Vector2(3, 1), Vector2(3, 2)}, true},
    };
    for (const TriangleCase& c : triangles)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(areColliding(c.t, lo, hi, 0), c.expected);
    }
    // The two pairs of corners are 0.05 apart along x; a tolerance of 0.1 bridges that gap and
    // 0.01 does not.
    EXPECT_TRUE(
        mvlAreColliding(Vector2(0, 0), Vector2(1, 1), Vector2(1.05f, 0), Vector2(2, 1), 0.1f));
    EXPECT_FALSE(
        mvlAreColliding(Vector2(0, 0), Vector2(1, 1), Vector2(1.05f, 0), Vector2(2, 1), 0.01f));
}

// Separating-axis reference for two non-degenerate triangles: they overlap (touching included)
// unless some edge normal strictly separates their projections. Exact for small integer
// coordinates.
bool satOverlap(const Triangle2& a, const Triangle2& b)
{
    // For each edge the normal (dy, -dx) is an axis; both triangles are projected onto it, and
    // only a strict gap separates, so touching counts as overlap. Small integer coordinates keep
    // these dot products exact in float.
    for (const Triangle2* t : {&a, &b})
    {
        for (size_t i = 0; i < 3; ++i)
        {
            Vector2 p;
            Vector2 q;
            t->computeEdge(i, p, q);
            const Vector2 n(q.y - p.y, p.x - q.x);
            float aMin = 1e30f, aMax = -1e30f, bMin = 1e30f, bMax = -1e30f;
            for (size_t k = 0; k < 3; ++k)
            {
                const float pa = n.dot(a[k]);
                const float pb = n.dot(b[k]);
                aMin = std::fmin(aMin, pa);
                aMax = std::fmax(aMax, pa);
                bMin = std::fmin(bMin, pb);
                bMax = std::fmax(bMax, pb);
            }
            if (aMax < bMin || bMax < aMin)
            {
                return false;
            }
        }
    }
    return true;
}

TEST(TriangleCollisionTest, AgreesWithSeparatingAxesIncludingTouchingTriangles)
{
    Lcg lcg(17);
    int colliding = 0;
    int checked = 0;
    // Draws continue until 4000 pairs without a flat triangle have been compared; ASSERT stops at
    // the first disagreement instead of flooding the log.
    while (checked < 4000)
    {
        auto pt = [&] {
            return Vector2(static_cast<float>(lcg.integer(0, 6)),
                           static_cast<float>(lcg.integer(0, 6)));
        };
        const Triangle2 a(pt(), pt(), pt());
        const Triangle2 b(pt(), pt(), pt());
        if (a.isDegenerated(0.0f) || b.isDegenerated(0.0f))
        {
            continue;
        }
        ++checked;
        const bool expected = satOverlap(a, b);
        colliding += expected ? 1 : 0;
        ASSERT_EQ(areColliding(a, b, 0.0f), expected)
            << "(" << a[0].x << "," << a[0].y << ") (" << a[1].x << "," << a[1].y << ") (" << a[2].x
            << "," << a[2].y << ") vs (" << b[0].x << "," << b[0].y << ") (" << b[1].x << ","
            << b[1].y << ") (" << b[2].x << "," << b[2].y << ")";
    }
    // The sample holds both outcomes in quantity.
    EXPECT_GT(colliding, 500);
    EXPECT_LT(colliding, 3500);
}

// Reference for any triangles, flat ones included: an edge crossing or a contained vertex.
bool meetReference(const Triangle2& a, const Triangle2& b)
{
    // Two triangles meet if any edge of one crosses an edge of the other, or a vertex of one lies
    // in the other, which covers one nested inside the other with no crossing.
    for (size_t i = 0; i < 3; ++i)
    {
        Segment2 ea;
        a.computeEdge(i, ea);
        for (size_t j = 0; j < 3; ++j)
        {
            Segment2 eb;
            b.computeEdge(j, eb);
            if (intersection(ea, eb))
            {
                return true;
            }
        }
        if (contains(b, a[i], 0) || contains(a, b[i], 0))
        {
            return true;
        }
    }
    return false;
}

TEST(TriangleCollisionTest, FlatTrianglesCollideOnlyWhenTheyMeet)
{
    const Triangle2 t(Vector2(0, 0), Vector2(4, 0), Vector2(0, 4));
    // A flat triangle beside the hypotenuse, one crossing it, one lying inside.
    EXPECT_FALSE(areColliding(t, Triangle2(Vector2(3, 3), Vector2(5, 5), Vector2(4, 4)), 0));
    EXPECT_TRUE(areColliding(t, Triangle2(Vector2(1, 1), Vector2(5, 5), Vector2(3, 3)), 0));
    EXPECT_TRUE(areColliding(t, Triangle2(Vector2(1, 1), Vector2(2, 1), Vector2(1.5f, 1)), 0));
    // Two flat triangles on y = 5, spanning x from 0 to 2 and from 3 to 5, do not meet.
    EXPECT_FALSE(areColliding(Triangle2(Vector2(0, 5), Vector2(2, 5), Vector2(1, 5)),
                              Triangle2(Vector2(3, 5), Vector2(5, 5), Vector2(4, 5)), 0));
    Lcg lcg(41);
    int flat = 0;
    // 20000 pairs on a 0 to 5 grid; pairs with a triangle collapsed to a point are skipped, and at
    // least 2000 must involve a flat triangle so that case is really exercised.
    for (int i = 0; i < 20000; ++i)
    {
        auto pt = [&] {
            return Vector2(static_cast<float>(lcg.integer(0, 5)),
                           static_cast<float>(lcg.integer(0, 5)));
        };
        const Triangle2 a(pt(), pt(), pt());
        const Triangle2 b(pt(), pt(), pt());
        if (a.isPoint(0) || b.isPoint(0))
        {
            continue;
        }
        flat += (a.isDegenerated(0) || b.isDegenerated(0)) ? 1 : 0;
        ASSERT_EQ(areColliding(a, b, 0), meetReference(a, b))
            << "(" << a[0].x << "," << a[0].y << ") (" << a[1].x << "," << a[1].y << ") (" << a[2].x
            << "," << a[2].y << ") vs (" << b[0].x << "," << b[0].y << ") (" << b[1].x << ","
            << b[1].y << ") (" << b[2].x << "," << b[2].y << ")";
    }
    EXPECT_GT(flat, 2000);
}

TEST(TriangleCollisionTest, SharedVertexPointsAndBoundingBoxes)
{
    const Triangle2 t(Vector2(0, 0), Vector2(2, 0), Vector2(0, 2));
    // Triangles sharing only the vertex (2, 0) collide in either winding.
    EXPECT_TRUE(areColliding(t, Triangle2(Vector2(2, 0), Vector2(3, 0), Vector2(3, 1)), 0));
    EXPECT_TRUE(areColliding(t, Triangle2(Vector2(2, 0), Vector2(3, 1), Vector2(3, 0)), 0));
    const Triangle2 point(Vector2(0.5f, 0.5f), Vector2(0.5f, 0.5f), Vector2(0.5f, 0.5f));
    // A point triangle collides with t in either order when inside it; (1.5, 1.5) lies beyond the
    // hypotenuse x + y = 2 and does not.
    EXPECT_TRUE(areColliding(point, t, 1e-5f));
    EXPECT_TRUE(areColliding(t, point, 1e-5f));
    const Triangle2 pointOutside(Vector2(1.5f, 1.5f), Vector2(1.5f, 1.5f), Vector2(1.5f, 1.5f));
    EXPECT_FALSE(areColliding(pointOutside, t, 1e-5f));
    // Apart by 0.05: the bounding-box tolerance alone does not make them collide.
    const Triangle2 near(Vector2(2.05f, 0), Vector2(3, 0), Vector2(3, 1));
    EXPECT_FALSE(areColliding(t, near, 0.1f));
}

} // namespace
