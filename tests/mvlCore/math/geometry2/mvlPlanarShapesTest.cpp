// Planar shapes: segments, boxes, circles, triangles and convex polygons.
#include "mvlCore/math/geometry2/mvlGeometry2.h"
#include "mvlCore/system/log/mvlLog.h"
#include "mvlCore/system/log/mvlLogger.h"
#include "mvlGeometry2TestHelpers.h"

#include <cmath>
#include <csignal>
#include <gtest/gtest.h>
#include <string>

using namespace mvl;
using mvltest::ScriptedGenerator;

namespace
{

TEST(Segment2Test, ClosestPointAndProjection)
{
    const Segment2 s(Vector2(0, 0), Vector2(2, 0));
    struct Case
    {
        Vector2 p;
        Vector2 closest;
        bool projects;
    };
    // closestPoint clamps to the ends; projectsOn holds only when the foot of the perpendicular
    // lies past the start and at most at the end, so (2, -1), whose foot is the end (2, 0), counts
    // while (0, 1), whose foot is the start, does not.
    const Case cases[] = {
        {Vector2(1, 3), Vector2(1, 0), true},  {Vector2(-1, 1), Vector2(0, 0), false},
        {Vector2(0, 1), Vector2(0, 0), false}, // the start point itself does not count
        {Vector2(2, -1), Vector2(2, 0), true}, {Vector2(5, 0), Vector2(2, 0), false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(s.closestPoint(c.p), c.closest) << c.p.x << "," << c.p.y;
        EXPECT_EQ(s.projectsOn(c.p), c.projects) << c.p.x << "," << c.p.y;
    }
    // A zero-length segment gives its one point as the closest to any query.
    const Segment2 point(Vector2(1, 1), Vector2(1, 1));
    EXPECT_EQ(point.closestPoint(Vector2(4, 5)), Vector2(1, 1));
    Vector2 min;
    Vector2 max;
    // Per axis the box takes the smaller and larger of the two ends, whatever their order.
    Segment2(Vector2(3, -1), Vector2(-2, 4)).getBoundingBox(min, max);
    EXPECT_EQ(min, Vector2(-2, -1));
    EXPECT_EQ(max, Vector2(3, 4));
}

TEST(Box2Test, DefaultsCornersAndStrictContainment)
{
    const Box2 unit;
    EXPECT_EQ(unit.getWidth(), 1.0f);
    EXPECT_EQ(unit.getCos(), 1.0f);
    EXPECT_EQ(unit.getVertex(Quadrant::UV), Vector2(1, 1));
    {
        // An unknown corner is reported through the log and gives the origin.
        std::string logged;
        // The log must exist before a callback is set; the callback appends each message to the
        // string given as user data, which outlives the log that is freed before the search.
        mvl::allocateLog();
        mvl::setLogCallback([](const char* text, void* sink)
                            { *static_cast<std::string*>(sink) += text; },
                            &logged);
        EXPECT_EQ(unit.getVertex(static_cast<Quadrant::Value>(7)), Vector2(0, 0));
        mvl::deallocateLog();
        EXPECT_NE(logged.find("7 is an unknown quadrant."), std::string::npos) << logged;
    }
    // Box containment is strict: (1, 0.5) on the right edge is outside with eps 0 and inside with
    // eps 0.01, and the corner (0, 0) is outside too.
    EXPECT_FALSE(contains(unit, Vector2(1, 0.5f), 0));
    EXPECT_TRUE(contains(unit, Vector2(1, 0.5f), 0.01f));
    EXPECT_TRUE(contains(unit, Vector2(0.5f, 0.5f), 0));
    EXPECT_FALSE(contains(unit, Vector2(0, 0), 0));

    // A 4 x 2 box turned a quarter turn about its corner (3, 1): U = (0, 4), V = (-2, 0).
    const Box2 turned(Vector2(4, 2), Vector2(3, 1), kHalfPi);
    // Trace: U = (3, 1) + (0, 4) = (3, 5), V = (3, 1) + (-2, 0) = (1, 1), and UV (0.5, 0.5) gives
    // (3, 1) + (0, 2) + (-1, 0) = (2, 3); the box spans x 1 to 3 and y 1 to 5.
    EXPECT_TRUE(turned.getVertex(Quadrant::U).approxEqual(Vector2(3, 5), 1e-6f));
    EXPECT_TRUE(turned.getVertex(Quadrant::V).approxEqual(Vector2(1, 1), 1e-6f));
    EXPECT_TRUE(turned.getPositionFromUV(0.5f, 0.5f).approxEqual(Vector2(2, 3), 1e-6f));
    EXPECT_TRUE(contains(turned, Vector2(2, 3), 0));
    EXPECT_FALSE(contains(turned, Vector2(4, 3), 0));
    // distance2 is squared: (5, 3) is 2 beyond the edge x = 3, giving 4; (-1, 7) is nearest the
    // corner (1, 5), 2 off on each axis, giving 8; an inside point gives 0.
    EXPECT_NEAR(distance2(turned, Vector2(5, 3)), 4.0f, 1e-5f);
    EXPECT_NEAR(distance2(turned, Vector2(-1, 7)), 4.0f + 4.0f, 1e-5f);
    EXPECT_EQ(distance2(turned, Vector2(2, 3)), 0.0f);

    Box2 copy = turned;
    EXPECT_EQ(copy, turned);
    copy.setWidth(5);
    EXPECT_NE(copy, turned);
}

TEST(Circle2Test, ContainmentAddsEpsToTheSquaredRadius)
{
    // false takes 1 as the radius, true takes 4 as the squared radius, so 2. Containment is
    // strict: (1, 0) on the rim needs eps 0.01.
    const Circle2 c(1.0f, false);
    EXPECT_FALSE(contains(c, Vector2(1, 0), 0));
    EXPECT_TRUE(contains(c, Vector2(1, 0), 0.01f));
    const Circle2 squared(Vector2(1, 1), 4.0f, true);
    EXPECT_EQ(squared.getRadius(), 2.0f);
    EXPECT_TRUE(contains(squared, Vector2(2.9f, 1), 0));
    Circle2 r;
    r.setRadius(3);
    EXPECT_EQ(r.getRadius2(), 9.0f);
}

TEST(Circle2Test, RandomPointsFallInTheDisc)
{
    const Circle2 c(Vector2(5, -2), 2.0f, false);
    ScriptedGenerator g{{0xffffffffu, 0x40000000u}};
    // Full radius, a quarter turn.
    const Vector2 p = c.randomPoint(g);
    // With radius 2 and a quarter turn the point is the centre moved 2 along +y: (5, -2) to (5,
    // 0).
    EXPECT_TRUE(p.approxEqual(Vector2(5, 0), 1e-5f)) << p.x << "," << p.y;
    mvltest::Lcg lcg(7);
    for (int i = 0; i < 200; ++i)
    {
        EXPECT_TRUE(contains(c, c.randomPoint(lcg), 1e-4f));
    }
}

TEST(Triangle2Test, ContainmentInBothOrientationsAndDegenerateCases)
{
    const Triangle2 ccw(Vector2(0, 0), Vector2(4, 0), Vector2(0, 4));
    const Triangle2 cw(Vector2(0, 0), Vector2(0, 4), Vector2(4, 0));
    struct Case
    {
        Vector2 p;
        float eps;
        bool inside;
    };
    // Unlike boxes and circles, the triangle's boundary counts as inside with eps 0: points on the
    // hypotenuse and the vertices; (2, -0.001) just below the base needs eps 0.01.
    const Case cases[] = {
        {Vector2(1, 1), 0, true},        {Vector2(2, 2), 0, true}, // on the hypotenuse
        {Vector2(0, 0), 0, true},        {Vector2(4, 0), 0, true}, // vertices
        {Vector2(2, -0.001f), 0, false}, {Vector2(2, -0.001f), 0.01f, true},
        {Vector2(3, 3), 0, false},       {Vector2(-1, 5), 0, false},
        {Vector2(5, 0), 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.p.x << "," << c.p.y << " eps " << c.eps);
        EXPECT_EQ(contains(ccw, c.p, c.eps), c.inside);
        EXPECT_EQ(contains(cw, c.p, c.eps), c.inside);
    }
    // A degenerate triangle contains the points of its segment, not those beyond.
    const Triangle2 flat(Vector2(0, 0), Vector2(1, 0), Vector2(2, 0));
    EXPECT_TRUE(contains(flat, Vector2(1.5f, 0), 1e-5f));
    EXPECT_FALSE(contains(flat, Vector2(3, 0), 1e-5f));
    EXPECT_FALSE(contains(flat, Vector2(1, 1), 1e-5f));
    const Triangle2 point(Vector2(1, 1), Vector2(1, 1), Vector2(1, 1));
    EXPECT_TRUE(contains(point, Vector2(1, 1), 1e-5f));
    EXPECT_FALSE(contains(point, Vector2(1, 1.1f), 1e-5f));
}

TEST(Triangle2Test, MeasuresAndShape)
{
    // For this 3-4-5 right triangle computeHeight(i) is the distance from vertex i to the opposite
    // edge: 3 from (0, 3) to the base, and 2 * 6 / 5 = 2.4 from the origin to the hypotenuse.
    const Triangle2 t(Vector2(0, 0), Vector2(4, 0), Vector2(0, 3));
    EXPECT_FLOAT_EQ(t.computeHeight(2), 3.0f);
    EXPECT_FLOAT_EQ(t.computeHeight(0), 2.4f);
    EXPECT_FLOAT_EQ(t.computeSurface(), 6.0f);
    // Vertices 1 and 2 coincide, so the edge opposite vertex 0 is the point (3, 4), 5 away.
    const Triangle2 pinched(Vector2(0, 0), Vector2(3, 4), Vector2(3, 4));
    EXPECT_FLOAT_EQ(pinched.computeHeight(0), 5.0f); // to the single point
    EXPECT_FALSE(t.isPoint(1e-3f));
    EXPECT_TRUE(Triangle2(Vector2(1, 1), Vector2(1.0005f, 1), Vector2(1, 0.9995f)).isPoint(1e-3f));
    EXPECT_FALSE(t.isDegenerated(1e-5f));
    EXPECT_TRUE(Triangle2(Vector2(0, 0), Vector2(1, 1), Vector2(2, 2)).isDegenerated(1e-5f));
    EXPECT_TRUE(pinched.isDegenerated(1e-5f));

    Vector2 center;
    // Barycenter of the corners: ((0 + 4 + 0) / 3, (0 + 0 + 3) / 3) = (4/3, 1).
    t.computeBarycenter(center, false);
    EXPECT_TRUE(center.approxEqual(Vector2(4.0f / 3, 1), 1e-6f));
    const Triangle2 far(Vector2(1e6f, 1e6f), Vector2(1e6f + 3, 1e6f), Vector2(1e6f, 1e6f + 3));
    far.computeBarycenter(center, true);
    // Near 1e6 adjacent floats are 0.0625 apart, so 0.07 allows about one step of error.
    EXPECT_NEAR(center.x, 1e6f + 1, 0.07f);

    Segment2 edge;
    t.computeEdge(2, edge);
    EXPECT_EQ(edge, Segment2(Vector2(0, 3), Vector2(0, 0)));
    EXPECT_EQ(Triangle2::getNullTriangle(), Triangle2());

    ScriptedGenerator g{{0, 0}};
    Vector2 p;
    t.computeRandomPosition(g, p);
    EXPECT_EQ(p, Vector2(0, 3)); // r1 = r2 = 0: all weight on P2
    mvltest::Lcg lcg(3);
    for (int i = 0; i < 100; ++i)
    {
        t.computeRandomPosition(lcg, p);
        EXPECT_TRUE(contains(t, p, 1e-4f));
    }

    Triangle2 edited = t;
    // touchVertex gives a writable reference into the copy only; t keeps its vertex and operator[]
    // reads the new one back.
    edited.touchVertex(1) = Vector2(5, 0);
    EXPECT_NE(edited, t);
    EXPECT_EQ(edited[1], Vector2(5, 0));
}

TEST(Triangle2DeathTest, IndexAboveTwoIsFatal)
{
    const Triangle2 t;
    // An index above 2 raises SIGTRAP with a message naming it; EXPECT_EXIT runs each call in a
    // child process so the trap does not end the run.
    EXPECT_EXIT(t.computeHeight(3), testing::KilledBySignal(SIGTRAP), "Triangle2 index invalid: 3");
    EXPECT_EXIT(t.getVertex(5), testing::KilledBySignal(SIGTRAP), "Triangle2 index invalid: 5");
}

Array<Vector2> square(bool clockwise)
{
    // Unit square, counter-clockwise by default; the clockwise version starts at the same corner
    // and visits the others in reverse.
    Array<Vector2> v = {Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1)};
    if (clockwise)
    {
        v = {Vector2(0, 0), Vector2(0, 1), Vector2(1, 1), Vector2(1, 0)};
    }
    return v;
}

using Status = ConvexPolygon2::MvlPolygonStatus;

TEST(ConvexPolygon2Test, StatusWalk)
{
    struct Case
    {
        const char* name;
        Array<Vector2> vertices;
        Status::Value start;
        Status::Value expected;
    };
    // Two vertices cannot be convex; fully collinear vertices leave the start status as it was; a
    // stored Clockwise on a counter-clockwise square turns NotConvex when walked; a straight
    // vertex such as (1, 0) between (0, 0) and (2, 0) does not spoil convexity.
    const Case cases[] = {
        {"ccw square", square(false), Status::Unknown, Status::CounterClockwise},
        {"cw square", square(true), Status::Unknown, Status::Clockwise},
        {"bow tie",
         {Vector2(0, 0), Vector2(1, 1), Vector2(1, 0), Vector2(0, 1)},
         Status::Unknown,
         Status::NotConvex},
        {"two vertices", {Vector2(0, 0), Vector2(1, 0)}, Status::Unknown, Status::NotConvex},
        {"collinear keeps its status",
         {Vector2(0, 0), Vector2(1, 0), Vector2(2, 0)},
         Status::Unknown,
         Status::Unknown},
        {"wrong stored orientation", square(false), Status::Clockwise, Status::NotConvex},
        {"with a straight vertex",
         {Vector2(0, 0), Vector2(1, 0), Vector2(2, 0), Vector2(1, 1)},
         Status::Unknown,
         Status::CounterClockwise},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ConvexPolygon2 polygon(c.vertices, c.start);
        // The first argument forces a walk; the second call reads the status that walk stored.
        EXPECT_EQ(polygon.getStatus(true, false), c.expected);
        EXPECT_EQ(polygon.getStatus(false, false), c.expected); // stored
    }
    ConvexPolygon2 polygon(square(false), Status::Unknown);
    // Without forcing, an Unknown status is returned as stored, while the second flag computes it.
    // After the vertices are touched the status reads Unknown again, and computing it finds the
    // dent at (0.5, 0.2).
    EXPECT_EQ(polygon.getStatus(false, false), Status::Unknown);
    EXPECT_EQ(polygon.getStatus(false, true), Status::CounterClockwise);
    polygon.touchVertices()[2] = Vector2(0.5f, 0.2f); // now concave
    EXPECT_EQ(polygon.getStatus(false, false), Status::Unknown);
    EXPECT_EQ(polygon.getStatus(false, true), Status::NotConvex);
}

TEST(ConvexPolygon2Test, ConvexHull)
{
    ConvexPolygon2 hull;
    // The interior point (0.5, 0.5) is dropped and the four corners come out counter-clockwise,
    // with that status stored and confirmed by a forced walk.
    hull.computeConvexHull(
        {Vector2(1, 1), Vector2(0, 0), Vector2(0.5f, 0.5f), Vector2(1, 0), Vector2(0, 1)});
    ASSERT_EQ(hull.countVertices(), 4u);
    EXPECT_EQ(hull.getStatus(false, false), Status::CounterClockwise);
    EXPECT_EQ(hull.getStatus(true, false), Status::CounterClockwise); // verified by the walk
    EXPECT_EQ(hull, ConvexPolygon2(square(false), Status::CounterClockwise));

    // Collinear input keeps only its two extremes and is marked NotConvex; two points give an
    // empty hull.
    hull.computeConvexHull({Vector2(0, 0), Vector2(2, 0), Vector2(1, 0)});
    ASSERT_EQ(hull.countVertices(), 2u);
    EXPECT_EQ(hull[0], Vector2(0, 0));
    EXPECT_EQ(hull[1], Vector2(2, 0));
    EXPECT_EQ(hull.getStatus(false, false), Status::NotConvex);

    hull.computeConvexHull({Vector2(0, 0), Vector2(1, 0)});
    EXPECT_EQ(hull.countVertices(), 0u);
    EXPECT_EQ(hull.getStatus(false, false), Status::NotConvex);

    // Random clouds: every point is inside the hull, which is convex and counter-clockwise.
    mvltest::Lcg lcg(11);
    // Integer coordinates in [-5, 5] give many repeated and collinear points; each hull is rebuilt
    // with an Unknown status so the walk checks it afresh, and eps 1e-5 lets points on its edges
    // count.
    for (int round = 0; round < 20; ++round)
    {
        Array<Vector2> points;
        for (int i = 0; i < 30; ++i)
        {
            points.push_back(Vector2(static_cast<float>(lcg.integer(-5, 5)),
                                     static_cast<float>(lcg.integer(-5, 5))));
        }
        hull.computeConvexHull(points);
        ConvexPolygon2 check(hull.getVertices(), Status::Unknown);
        EXPECT_EQ(check.getStatus(true, false), Status::CounterClockwise);
        for (const Vector2& p : points)
        {
            EXPECT_TRUE(contains(hull, p, 1e-5f));
        }
    }
}

TEST(ConvexPolygon2Test, EqualityWalksFromTheMatchingVertex)
{
    const ConvexPolygon2 a(square(false), Status::Unknown);
    const ConvexPolygon2 rotated({Vector2(1, 1), Vector2(0, 1), Vector2(0, 0), Vector2(1, 0)},
                                 Status::Unknown);
    const ConvexPolygon2 reversed(square(true), Status::Unknown);
    const ConvexPolygon2 other({Vector2(0, 0), Vector2(2, 0), Vector2(1, 1)}, Status::Unknown);
    EXPECT_TRUE(a == rotated);
    // The same vertices in the other order: the walk goes backward through the clockwise one.
    EXPECT_TRUE(a == reversed);
    EXPECT_FALSE(a == other);
    EXPECT_TRUE(a != other);
    const ConvexPolygon2 empty;
    EXPECT_FALSE(a == empty);
    EXPECT_FALSE(empty == a);
    EXPECT_TRUE(empty == ConvexPolygon2());
    // Only self's vertices are walked.
    const ConvexPolygon2 single({Vector2(1, 0)}, Status::Unknown);
    EXPECT_TRUE(single == a);
}

TEST(PolygonContainmentTest, ConvexPolygonAndCrossingTests)
{
    const ConvexPolygon2 sq(square(false), Status::CounterClockwise);
    // Polygon containment is strict: (1, 0.5) on an edge needs eps 0.01, and an empty polygon
    // contains nothing even with eps 1.
    EXPECT_TRUE(contains(sq, Vector2(0.5f, 0.5f), 0));
    EXPECT_FALSE(contains(sq, Vector2(1, 0.5f), 0));
    EXPECT_TRUE(contains(sq, Vector2(1, 0.5f), 0.01f));
    EXPECT_FALSE(contains(sq, Vector2(1.5f, 0.5f), 0.01f));
    EXPECT_FALSE(contains(ConvexPolygon2(), Vector2(0, 0), 1.0f));

    // A concave "U": the notch is outside.
    const Array<Vector2> u = {Vector2(0, 0), Vector2(3, 0), Vector2(3, 3), Vector2(2, 3),
                              Vector2(2, 1), Vector2(1, 1), Vector2(1, 3), Vector2(0, 3)};
    // Crossing test on the concave U: its arms at x < 1 and x > 2 are inside, the notch between
    // them above y = 1 is not; a count of 0 or an empty array gives false.
    EXPECT_TRUE(contains(u, Vector2(0.5f, 2)));
    EXPECT_TRUE(contains(u, Vector2(2.5f, 2)));
    EXPECT_FALSE(contains(u, Vector2(1.5f, 2)));
    EXPECT_FALSE(contains(u, Vector2(4, 1)));
    EXPECT_FALSE(mvlContainsInPolygon(u.data(), 0, Vector2(0.5f, 2)));
    EXPECT_FALSE(contains(Array<Vector2>(), Vector2(0, 0)));

    // With a tolerance: near a vertex, or near an edge from outside.
    EXPECT_TRUE(containsInPolygon(u.data(), u.size(), Vector2(3.05f, 3.05f), 0.1f));
    // (3.05, 3.05) is about 0.07 from the corner (3, 3), and (1.5, 1.05) sits in the notch 0.05
    // above its floor, both within 0.1; with tolerance 0, (3.05, 2) just right of the U is out.
    EXPECT_TRUE(containsInPolygon(u.data(), u.size(), Vector2(1.5f, 1.05f), 0.1f));
    EXPECT_FALSE(containsInPolygon(u.data(), u.size(), Vector2(1.5f, 2), 0.1f));
    EXPECT_FALSE(containsInPolygon(u.data(), u.size(), Vector2(3.05f, 2), 0.0f));
}

} // namespace
