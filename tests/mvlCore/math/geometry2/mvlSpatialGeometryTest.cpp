// Spatial geometry: segments, classified rays, triangles, planes and boxes.
#include "mvlCore/math/geometry2/mvlGeometry3.h"
#include "mvlCore/math/geometry2/mvlPlane3.h"
#include "mvlCore/math/geometry2/mvlRay3.h"
#include "mvlCore/math/geometry2/mvlSegment3.h"
#include "mvlCore/math/geometry2/mvlTriangle3.h"
#include "mvlCore/math/geometry2/mvlVolume.h"
#include "mvlGeometry2TestHelpers.h"

#include <cmath>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>

using namespace mvl;
using mvltest::Lcg;

namespace
{

TEST(Segment3Test, QueriesAndOrdering)
{
    const Segment3 s(Vector3(0, 0, 0), Vector3(0, 0, 2));
    EXPECT_FLOAT_EQ(s.getLength(), 2.0f);
    EXPECT_EQ(s.getNormalizedVector(), Vector3(0, 0, 1));
    EXPECT_EQ(s.getCenter(), Vector3(0, 0, 1));
    EXPECT_EQ(s.closestPoint(Vector3(1, 1, 1)), Vector3(0, 0, 1));
    EXPECT_EQ(s.closestPoint(Vector3(1, 1, -1)), Vector3(0, 0, 0));
    // A point that projects onto the start a is reported false and one that projects onto the end
    // b is reported true, so the two ends are not treated alike.
    EXPECT_FALSE(s.projectsOn(Vector3(5, 0, 0)));
    EXPECT_TRUE(s.projectsOn(Vector3(5, 0, 2)));
    EXPECT_TRUE(s.contains(Vector3(0, 0, 1.5f), 1e-5f));
    EXPECT_FALSE(s.contains(Vector3(0, 0.1f, 1.5f), 1e-5f));
    // The length is 2, so a threshold of 2 counts as degenerate and a threshold of 1 does not: the
    // comparison includes equality.
    EXPECT_TRUE(s.isDegenerated(2.0f));
    EXPECT_FALSE(s.isDegenerated(1.0f));
    // project(Axis::Y) keeps (x, z), mapping (0,0,0)-(0,0,2) to (0,0)-(0,2); projectZ keeps (x, y)
    // and collapses this segment to a point.
    EXPECT_EQ(s.project(Axis::Y), Segment2(Vector2(0, 0), Vector2(0, 2)));
    EXPECT_EQ(s.projectZ(), Segment2(Vector2(0, 0), Vector2(0, 0)));
    EXPECT_EQ((s + Vector3(1, 0, 0)).a, Vector3(1, 0, 0));
    // The endpoints are given in the reverse order and are still accepted, so approxEqual does not
    // depend on endpoint order.
    EXPECT_TRUE(s.approxEqual(Segment3(Vector3(0, 0, 2), Vector3(0, 0, 1e-6f)), 1e-5f));
    // The starts are equal and the ends differ only in z, yet the two still order; a segment is
    // not less than itself, as a strict ordering requires.
    EXPECT_TRUE(Segment3(Vector3(0, 0, 0), Vector3(1, 0, 0)) <
                Segment3(Vector3(0, 0, 0), Vector3(1, 0, 1)));
    EXPECT_FALSE(s < s);
    // (3,4,1) projects inside at z = 1, giving distance 5; (0,3,6) clamps to the end (0,0,2),
    // giving sqrt(9 + 16) = 5; a zero-length segment reduces to a point distance.
    EXPECT_FLOAT_EQ(distance(Vector3(3, 4, 1), s), 5.0f);
    EXPECT_FLOAT_EQ(distance(Vector3(0, 3, 6), s), 5.0f);
    EXPECT_FLOAT_EQ(distance(Vector3(0, 3, 4), Segment3(Vector3(0, 0, 0), Vector3(0, 0, 0))), 5.0f);
}

TEST(Segment3DeathTest, ProjectWithUnknownAxisIsFatal)
{
    const Segment3 s(Vector3(0, 0, 0), Vector3(1, 1, 1));
    // Axis value 3 is outside the named axes: project must end the process with SIGTRAP and print
    // "Unknown axis given".
    EXPECT_EXIT(s.project(static_cast<Axis::Value>(3)), testing::KilledBySignal(SIGTRAP),
                "Unknown axis given");
}

// Compares closestPoints with a brute-force search at three scales, so that every tolerance,
// scaled by scale, is exercised on tiny, unit and large coordinates.
TEST(Segment3Test, ClosestPointsAreNoFartherThanAnySampledPair)
{
    Lcg lcg(23);
    for (float scale : {0.01f, 1.0f, 50.0f})
    {
        for (int i = 0; i < 100; ++i)
        {
            auto pt = [&]
            { return Vector3(lcg.uniform(-1, 1), lcg.uniform(-1, 1), lcg.uniform(-1, 1)) * scale; };
            const Segment3 s1(pt(), pt());
            const Segment3 s2(pt(), pt());
            const Segment3 c = Segment3::closestPoints(s1, s2);
            // The result's a must lie on the first segment and its b on the second.
            EXPECT_TRUE(s1.contains(c.a, 1e-4f * scale));
            EXPECT_TRUE(s2.contains(c.b, 1e-4f * scale));
            float best = 1e30f;
            // Samples each segment at 61 evenly spaced points and keeps the smallest distance
            // between any sampled pair.
            for (int a = 0; a <= 60; ++a)
            {
                for (int b = 0; b <= 60; ++b)
                {
                    const Vector3 p = s1.a + s1.getVector() * (a / 60.0f);
                    const Vector3 q = s2.a + s2.getVector() * (b / 60.0f);
                    best = std::fmin(best, (p - q).length());
                }
            }
            // The exact minimum can never exceed a sampled pair, so only rounding slack is allowed
            // above best; below best, the slack covers the spacing between samples.
            EXPECT_LE(c.getLength(), best + 1e-5f * scale) << "scale " << scale << " case " << i;
            EXPECT_GE(c.getLength(), best - 0.05f * scale) << "scale " << scale << " case " << i;
        }
    }
    // Parallel segments and a degenerate one.
    const Segment3 c = Segment3::closestPoints(Segment3(Vector3(0, 0, 0), Vector3(1, 0, 0)),
                                               Segment3(Vector3(0.5f, 1, 0), Vector3(3, 1, 0)));
    // The segments overlap in x from 0.5 to 1, at a constant distance of 1, so the closest pair is
    // not unique and only its length is checked.
    EXPECT_FLOAT_EQ(c.getLength(), 1.0f);
    const Segment3 d = Segment3::closestPoints(Segment3(Vector3(0, 2, 0), Vector3(0, 2, 0)),
                                               Segment3(Vector3(-1, 0, 0), Vector3(1, 0, 0)));
    // The first segment is a single point at (0,2,0); its closest point on the x-axis segment is
    // the origin.
    EXPECT_EQ(d.b, Vector3(0, 0, 0));
}

TEST(ClassifiedRay3Test, ClassesFollowTheSignsOfTheDirection)
{
    // The class index is expected to run 0 to 25 in table order, so the table fixes the numbering
    // of the classes.
    int expected = 0;
    // The table's order: x then y then z signs, with zeros grouped as the classification lists.
    const float signsOrder[26][3] = {
        {-1, -1, -1}, {-1, -1, 1}, {-1, 1, -1}, {-1, 1, 1}, {-1, 0, -1}, {-1, 0, 1}, {-1, -1, 0},
        {-1, 1, 0},   {-1, 0, 0},  {1, -1, -1}, {1, -1, 1}, {1, 1, -1},  {1, 1, 1},  {1, 0, -1},
        {1, 0, 1},    {1, -1, 0},  {1, 1, 0},   {1, 0, 0},  {0, -1, -1}, {0, -1, 1}, {0, 1, -1},
        {0, 1, 1},    {0, 0, -1},  {0, 0, 1},   {0, -1, 0}, {0, 1, 0}};
    for (const auto& s : signsOrder)
    {
        // The per-axis scales 2, 3 and 0.5 differ, so the class can only follow the signs of the
        // components and not their sizes.
        const ClassifiedRay3 ray(Vector3(1, 2, 3), Vector3(s[0] * 2, s[1] * 3, s[2] * 0.5f));
        EXPECT_EQ(ray.getClassificationInt(), expected) << s[0] << s[1] << s[2];
        ++expected;
    }
    // An all-zero direction is outside the 26 table entries; it classifies as OOP and reports
    // itself as a point.
    const ClassifiedRay3 zero(Vector3(1, 2, 3), Vector3(0, 0, 0));
    EXPECT_EQ(zero.getClassification(), ClassifiedRay3::OOP);
    EXPECT_TRUE(zero.isPoint());

    // Direction (2,4,0) normalizes to (1,2,0)/sqrt 5: SYX = dy/dx = 2 and SXY = dx/dy = 0.5, while
    // every slope involving the zero z component, and the z inverse, is 0 rather than infinite.
    const ClassifiedRay3 ray(Vector3(1, 2, 3), Vector3(2, 4, 0));
    EXPECT_NEAR(ray.getDirection().length(), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(ray.getSYX(), 2.0f);
    EXPECT_FLOAT_EQ(ray.getSXY(), 0.5f);
    EXPECT_EQ(ray.getSZX(), 0.0f);
    EXPECT_EQ(ray.getSXZ(), 0.0f); // the z inverse is 0
    EXPECT_EQ(ray.getDirectionInverses().z, 0.0f);
    // With origin (1,2,3), the intercepts are CXY = 2 - 1*2 = 0 and CYX = 1 - 2*0.5 = 0.
    EXPECT_FLOAT_EQ(ray.getCXY(), 2.0f - 1.0f * 2.0f);
    EXPECT_FLOAT_EQ(ray.getCYX(), 1.0f - 2.0f * 0.5f);
    float t;
    Vector3 delta;
    // (2,4,5) minus the origin is (1,2,2); along (1,2,0)/sqrt 5 this gives t = 5/sqrt 5 = sqrt 5,
    // and the remaining offset is delta = (0,0,2).
    ray.project(Vector3(2, 4, 5), t, delta);
    EXPECT_NEAR(t, std::sqrt(5.0f), 1e-5f);
    EXPECT_TRUE(delta.approxEqual(Vector3(0, 0, 2), 1e-5f));
    EXPECT_TRUE(ray.value(t).approxEqual(Vector3(2, 4, 3), 1e-5f));

    ClassifiedRay3 reassigned(Vector3(0, 0, 0), Vector3(1, 0, 0));
    // Assigning a plain Ray3 recomputes the class, here OMO for (0,-1,0); copying a ClassifiedRay3
    // carries over its PPO class and its origin.
    reassigned = Ray3(Vector3(0, 0, 0), Vector3(0, -1, 0));
    EXPECT_EQ(reassigned.getClassification(), ClassifiedRay3::OMO);
    reassigned = ray;
    EXPECT_EQ(reassigned.getClassification(), ClassifiedRay3::PPO);
    EXPECT_EQ(static_cast<const Ray3*>(reassigned)->origin, Vector3(1, 2, 3));
}

TEST(AxisAlignedBox3Test, EmptinessContainmentAndEquality)
{
    // A default box, a box with both corners at one point, and a box whose max is below its min on
    // one axis are all empty; a box flat on only one axis is not.
    EXPECT_TRUE(AxisAlignedBox3().isEmpty());
    EXPECT_TRUE(AxisAlignedBox3(Vector3(0, 0, 0), Vector3(0, 0, 0)).isEmpty());
    EXPECT_TRUE(AxisAlignedBox3(Vector3(0, 0, 0), Vector3(1, -1, 1)).isEmpty());
    const AxisAlignedBox3 unit(Vector3(0, 0, 0), Vector3(1, 1, 1));
    EXPECT_FALSE(unit.isEmpty());
    EXPECT_FALSE(AxisAlignedBox3(Vector3(0, 0, 0), Vector3(1, 1, 0)).isEmpty()); // flat
    // At tolerance 0 a point on the face x = 1 is outside; 0.01 lets it in.
    EXPECT_FALSE(unit.contains(Vector3(1, 0.5f, 0.5f), 0));
    EXPECT_TRUE(unit.contains(Vector3(1, 0.5f, 0.5f), 0.01f));
    EXPECT_FALSE(AxisAlignedBox3().contains(Vector3(0, 0, 0), 1.0f));

    AxisAlignedBox3 inverted(Vector3(1, 1, 1), Vector3(0, 0, 0));
    EXPECT_TRUE(inverted.isEmpty());
    // makeValid turns the inverted corners (1,1,1)-(0,0,0) into the unit box.
    inverted.makeValid();
    EXPECT_EQ(inverted, unit);

    // Any two empty boxes compare equal, whatever their coordinates.
    EXPECT_EQ(AxisAlignedBox3(), AxisAlignedBox3(Vector3(5, 5, 5), Vector3(1, 1, 1)));
    EXPECT_NE(unit, AxisAlignedBox3(Vector3(0, 0, 0), Vector3(1, 1, 2)));
    EXPECT_NE(unit, AxisAlignedBox3());

    const AxisAlignedBox3 other(Vector3(0.5f, 0.5f, 0.5f), Vector3(2, 2, 2));
    // + gives the enclosing hull, and an empty operand on either side leaves the other box
    // unchanged; * gives the overlap, which is empty for disjoint or empty operands.
    EXPECT_EQ(unit + other, AxisAlignedBox3(Vector3(0, 0, 0), Vector3(2, 2, 2)));
    EXPECT_EQ(unit + AxisAlignedBox3(), unit);
    EXPECT_EQ(AxisAlignedBox3() + unit, unit);
    EXPECT_EQ(unit * other, AxisAlignedBox3(Vector3(0.5f, 0.5f, 0.5f), Vector3(1, 1, 1)));
    EXPECT_TRUE((unit * AxisAlignedBox3(Vector3(3, 3, 3), Vector3(4, 4, 4))).isEmpty());
    EXPECT_TRUE((unit * AxisAlignedBox3()).isEmpty());

    AxisAlignedBox3 moved = unit;
    moved.translate(Vector3(1, 0, 0));
    EXPECT_EQ(moved.getMin(), Vector3(1, 0, 0));
    // clone hands a new Volume to the unique_ptr, which owns it; retrieveBoundingBox then reports
    // the corners through the base interface.
    std::unique_ptr<Volume> copy(unit.clone());
    Vector3 lo;
    Vector3 hi;
    copy->retrieveBoundingBox(lo, hi);
    EXPECT_EQ(hi, Vector3(1, 1, 1));
    std::ostringstream text;
    text << unit;
    // The box is streamed as its min corner, a space, then its max corner.
    EXPECT_EQ(text.str(), "(0,0,0) (1,1,1)");

    mvltest::ScriptedGenerator g{{0, 0x80000000u, 0xffffffffu}};
    const AxisAlignedBox3 box(Vector3(0, 0, 0), Vector3(2, 4, 8));
    // z from the first draw, y from the second, x from the third.
    EXPECT_EQ(box.randomPoint(g), Vector3(2, 2, 0));
}

TEST(AxisAlignedBox3Test, EqualityComparesTheCoordinatesUnlessBothAreEmpty)
{
    // A box grown from one point is not empty, the box built from (p, p) is: the emptiness flags
    // take no part in the comparison, only the six coordinates do.
    BoundingBox3 onePoint;
    onePoint.update(Vector3(1, 2, 3));
    struct Case
    {
        const char* name;
        AxisAlignedBox3 a;
        AxisAlignedBox3 b;
        bool equal;
    };
    // Each case is checked with both == and !=, so the two operators must agree on every pair.
    const Case cases[] = {
        {"one point and (p, p)", onePoint, AxisAlignedBox3(Vector3(1, 2, 3), Vector3(1, 2, 3)),
         true},
        {"(p, p) and one point", AxisAlignedBox3(Vector3(1, 2, 3), Vector3(1, 2, 3)), onePoint,
         true},
        {"one point and (q, q)", onePoint, AxisAlignedBox3(Vector3(1, 2, 4), Vector3(1, 2, 4)),
         false},
        {"two empty boxes elsewhere", AxisAlignedBox3(Vector3(5, 5, 5), Vector3(1, 1, 1)),
         AxisAlignedBox3(Vector3(0, 0, 0), Vector3(0, 0, 0)), true},
        {"same coordinates", AxisAlignedBox3(Vector3(0, 0, 0), Vector3(1, 1, 1)),
         AxisAlignedBox3(Vector3(0, 0, 0), Vector3(1, 1, 1)), true},
        {"one coordinate differs", AxisAlignedBox3(Vector3(0, 0, 0), Vector3(1, 1, 1)),
         AxisAlignedBox3(Vector3(0, 0, 0), Vector3(1, 1, 1.5f)), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
    // The same holds between two BoundingBox3 values: growing from one point equals construction
    // from (p, p).
    EXPECT_EQ(onePoint, BoundingBox3(Vector3(1, 2, 3), Vector3(1, 2, 3)));
}

TEST(AxisAlignedBox3Test, RaySlopesTestEdgeCases)
{
    const AxisAlignedBox3 unit(Vector3(0, 0, 0), Vector3(1, 1, 1));
    float t = 0;
    const ClassifiedRay3 up(Vector3(0.5f, 0.5f, -1), Vector3(0, 0, 1));
    // Direction (0,0,+) has index 23 in the classification table above.
    EXPECT_EQ(up.getClassificationInt(), 23);
    EXPECT_TRUE(unit.intersect(up));
    EXPECT_TRUE(unit.intersect(up, t));
    // The ray starts at z = -1 and meets the face z = 0 after a distance of 1.
    EXPECT_FLOAT_EQ(t, 1.0f);
    const ClassifiedRay3 beside(Vector3(2, 0.5f, -1), Vector3(0, 0, 1));
    EXPECT_FALSE(unit.intersect(beside));
    EXPECT_FALSE(unit.intersect(beside, t));
    // On a miss, t is left at the largest finite float.
    EXPECT_EQ(t, 3.4028235e38f);
    const ClassifiedRay3 inside(Vector3(0.5f, 0.5f, 0.5f), Vector3(1, 2, 3));
    EXPECT_TRUE(unit.intersect(inside, t));
    // An origin inside the box gives t = 0, not the exit distance.
    EXPECT_EQ(t, 0.0f);
    const ClassifiedRay3 away(Vector3(0.5f, 0.5f, 2), Vector3(0, 0, 1));
    EXPECT_FALSE(unit.intersect(away));
    // Neither a ray pointing away from the box nor an empty box gives a hit.
    EXPECT_FALSE(AxisAlignedBox3().intersect(up));
    // A zero direction is a point: it meets the box only from inside.
    EXPECT_FALSE(unit.intersect(ClassifiedRay3(Vector3(0.5f, 0.5f, -1), Vector3(0, 0, 0))));
    EXPECT_TRUE(unit.intersect(ClassifiedRay3(Vector3(0.5f, 0.5f, 0.5f), Vector3(0, 0, 0))));
}

// Slab reference in double precision, for rays from outside the box.
bool slabReference(const Vector3& o, const Vector3& d, const Vector3& lo, const Vector3& hi,
                   double& tEnter, double& margin)
{
    // The values ±1e300 stand for an unbounded interval until some axis narrows it.
    double t0 = -1e300;
    double t1 = 1e300;
    const double oo[3] = {o.x, o.y, o.z}, dd[3] = {d.x, d.y, d.z}, l[3] = {lo.x, lo.y, lo.z},
                 h[3] = {hi.x, hi.y, hi.z};
    margin = 1e300;
    for (int i = 0; i < 3; ++i)
    {
        // An axis with zero direction never crosses its slab: the origin must already lie within
        // it, and its distance to the nearer face limits margin.
        if (dd[i] == 0)
        {
            if (oo[i] < l[i] || oo[i] > h[i])
            {
                return false;
            }
            margin = std::fmin(margin, std::fmin(oo[i] - l[i], h[i] - oo[i]));
            continue;
        }
        // Entry and exit parameters along this axis; a negative direction reverses them, hence the
        // swap.
        double a = (l[i] - oo[i]) / dd[i];
        double b = (h[i] - oo[i]) / dd[i];
        if (a > b)
        {
            std::swap(a, b);
        }
        t0 = std::fmax(t0, a);
        t1 = std::fmin(t1, b);
    }
    tEnter = t0;
    // Combines the axis clearances with the length of the inside stretch in front of the origin,
    // so near-tangent rays get a small margin.
    margin = std::fmin(margin, std::fabs(t1 - std::fmax(t0, 0.0)));
    // Example: origin (-1,0.5,0.5), direction (1,0,0) and the unit box: x gives [1,2], y and z are
    // parallel with clearance 0.5, so the result is a hit with tEnter = 1 and margin = min(0.5, 1)
    // = 0.5.
    return t0 <= t1 && t1 >= 0;
}

// Random rays from outside the box are checked against the double-precision slab reference, and
// every one of the 26 direction classes must produce hits.
TEST(AxisAlignedBox3Test, RaySlopesAgreeWithTheSlabMethodInEveryClass)
{
    Lcg lcg(31);
    const AxisAlignedBox3 box(Vector3(-1, -2, 0.5f), Vector3(2, 1, 3));
    int hits = 0;
    int checked = 0;
    int hitsPerClass[26] = {};
    for (int i = 0; i < 20000; ++i)
    {
        const Vector3 o(lcg.uniform(-6, 6), lcg.uniform(-6, 6), lcg.uniform(-6, 6));
        // Components snapped to zero now and then so that every class occurs.
        auto comp = [&]
        {
            const float v = lcg.uniform(-1, 1);
            // A component is zeroed whenever lcg.integer(0, 4) returns 0, so axis-parallel and
            // plane-parallel classes occur often enough.
            return lcg.integer(0, 4) == 0 ? 0.0f : v;
        };
        const Vector3 d(comp(), comp(), comp());
        // The zero direction (class OOP) and origins inside the box are skipped, because the
        // reference covers only rays from outside.
        if (d == Vector3(0, 0, 0) || box.contains(o, 1e-5f))
        {
            continue;
        }
        const ClassifiedRay3 ray(o, d);
        double tEnter;
        double margin;
        const bool expected =
            slabReference(o, ray.getDirection(), box.getMin(), box.getMax(), tEnter, margin);
        if (margin < 1e-3)
        {
            // Rays that barely touch or barely miss are left out, since rounding in float against
            // double could decide either way.
            continue; // grazing rays: rounding decides
        }
        ++checked;
        float t;
        ASSERT_EQ(box.intersect(ray), expected) << "class " << ray.getClassificationInt();
        ASSERT_EQ(box.intersect(ray, t), expected);
        if (expected)
        {
            ++hits;
            ++hitsPerClass[ray.getClassificationInt()];
            EXPECT_NEAR(t, tEnter, 1e-4);
        }
        float tNear;
        float tFar;
        // intersectRayAABox treats components of magnitude up to 0.001 as parallel, so it is
        // compared only when every component is larger than that.
        if (std::fabs(d.x) > 0.001f && std::fabs(d.y) > 0.001f && std::fabs(d.z) > 0.001f)
        {
            EXPECT_EQ(
                intersectRayAABox(o, ray.getDirection(), box.getMin(), box.getMax(), tNear, tFar),
                expected);
        }
    }
    // These lower bounds catch a run in which the skips have removed most of the sample.
    EXPECT_GT(checked, 15000);
    EXPECT_GT(hits, 500);
    for (int c = 0; c < 26; ++c)
    {
        EXPECT_GT(hitsPerClass[c], 0) << "no hit in class " << c;
    }
}

TEST(IntersectRayAABoxTest, SlabsParallelAxesAndUntouchedOutputs)
{
    // The outputs start at 42, so the test can tell whether a call wrote them.
    float tNear = 42;
    float tFar = 42;
    EXPECT_TRUE(intersectRayAABox(Vector3(-1, 0.5f, 0.5f), Vector3(1, 0, 0), Vector3(0, 0, 0),
                                  Vector3(1, 1, 1), tNear, tFar));
    EXPECT_FLOAT_EQ(tNear, 1.0f);
    EXPECT_FLOAT_EQ(tFar, 2.0f);
    // 0.0005 counts as parallel: the origin must then lie in the slab.
    tNear = tFar = 42;
    // A y component of -0.0005 counts as parallel, and the origin's y of 1.5 lies outside [0,1],
    // so the call fails and leaves both outputs untouched.
    EXPECT_FALSE(intersectRayAABox(Vector3(-1, 1.5f, 0.5f), Vector3(1, -0.0005f, 0),
                                   Vector3(0, 0, 0), Vector3(1, 1, 1), tNear, tFar));
    EXPECT_EQ(tNear, 42.0f);
    EXPECT_EQ(tFar, 42.0f);
    // Behind the origin.
    EXPECT_FALSE(intersectRayAABox(Vector3(3, 0.5f, 0.5f), Vector3(1, 0, 0), Vector3(0, 0, 0),
                                   Vector3(1, 1, 1), tNear, tFar));
    // A zero direction inside the box: every axis parallel, the initial bounds are kept.
    EXPECT_TRUE(intersectRayAABox(Vector3(0.5f, 0.5f, 0.5f), Vector3(0, 0, 0), Vector3(0, 0, 0),
                                  Vector3(1, 1, 1), tNear, tFar));
    // A zero direction inside the box keeps the initial bounds of ±99999.
    EXPECT_EQ(tNear, -99999.0f);
    EXPECT_EQ(tFar, 99999.0f);
}

TEST(BoundingBox3Test, GrowthCollisionAndClone)
{
    BoundingBox3 b;
    // A single update makes the box non-empty, with min equal to max; later updates widen it axis
    // by axis, with a triangle adding all three vertices and an array adding each element.
    b.update(Vector3(1, 2, 3));
    EXPECT_FALSE(b.isEmpty());
    EXPECT_EQ(b.getMin(), b.getMax());
    b.update(Vector3(-1, 5, 3));
    EXPECT_EQ(b.getMin(), Vector3(-1, 2, 3));
    EXPECT_EQ(b.getMax(), Vector3(1, 5, 3));
    b.update(Triangle3(Vector3(0, 0, 0), Vector3(0, 3, 4), Vector3(0, 3, 0)));
    EXPECT_EQ(b.getMin(), Vector3(-1, 0, 0));
    EXPECT_EQ(b.getMax(), Vector3(1, 5, 4));
    BoundingBox3 fromArray;
    fromArray.update(Array<Vector3>{Vector3(1, 1, 1), Vector3(0, 2, 0), Vector3(0.5f, 1.5f, 0.5f)});
    EXPECT_EQ(fromArray, BoundingBox3(Vector3(0, 1, 0), Vector3(1, 2, 1)));

    const BoundingBox3 a(Vector3(0, 0, 0), Vector3(1, 1, 1));
    const BoundingBox3 c(Vector3(1.05f, 0, 0), Vector3(2, 1, 1));
    // c starts 0.05 past a along x: a margin of 0.1 bridges the gap and 0.01 does not; touching
    // faces collide at margin 0, while an empty box never collides.
    EXPECT_TRUE(BoundingBox3::areColliding(a, c, 0.1f));
    EXPECT_FALSE(BoundingBox3::areColliding(a, c, 0.01f));
    EXPECT_TRUE(BoundingBox3::areColliding(a, BoundingBox3(Vector3(1, 1, 1), Vector3(2, 2, 2)), 0));
    EXPECT_FALSE(BoundingBox3::areColliding(a, BoundingBox3(), 1.0f)); // empty meets nothing
    EXPECT_EQ(a + c, BoundingBox3(Vector3(0, 0, 0), Vector3(2, 1, 1)));
    // clone keeps the dynamic type BoundingBox3, whether it is held as a BoundingBox3 or as a
    // Volume.
    std::unique_ptr<BoundingBox3> copy(a.clone());
    EXPECT_EQ(*copy, a);
    std::unique_ptr<Volume> asVolume(a.clone());
    EXPECT_NE(dynamic_cast<BoundingBox3*>(asVolume.get()), nullptr);
}

TEST(Triangle3Test, CacheAndDegenerateTriangles)
{
    const Triangle3 t(Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(0, 2, 0));
    // For legs of 2 along x and y, the cross product has length 4, so the surface is 4/2 = 2 and
    // the normal is +z; getUAxis is P1 - P0.
    EXPECT_EQ(t.getNormal(), Vector3(0, 0, 1));
    EXPECT_FLOAT_EQ(t.getSurface(), 2.0f);
    EXPECT_EQ(t.getUAxis(), Vector3(2, 0, 0));
    // Given a point below the plane, getNormal returns the normal turned toward that point's side.
    EXPECT_EQ(t.getNormal(Vector3(0, 0, -5)), Vector3(0, 0, -1));
    // P0 + 0.5*(P1 - P0) + 0.5*(P2 - P0) = (1,1,0).
    EXPECT_EQ(t.computePositionFromUV(0.5f, 0.5f), Vector3(1, 1, 0));
    // getEdge(4) yields the segment from the second vertex to the third.
    EXPECT_EQ(t.getEdge(4), Segment3(Vector3(2, 0, 0), Vector3(0, 2, 0)));
    const Plane3 plane = t.getPlane();
    EXPECT_EQ(plane.getNormal(), Vector3(0, 0, 1));
    EXPECT_EQ(plane.getConstant(), 0.0f);
    EXPECT_TRUE(t.getBarycenter(false).approxEqual(Vector3(2.0f / 3, 2.0f / 3, 0), 1e-6f));
    EXPECT_TRUE(t.getBarycenter(true).approxEqual(Vector3(2.0f / 3, 2.0f / 3, 0), 1e-6f));

    const Triangle3 flat(Vector3(0, 0, 0), Vector3(1, 1, 1), Vector3(2, 2, 2));
    // Collinear vertices give a zero cross product: the normal is then (0,0,1) and the surface 0,
    // yet no two vertices coincide, so isDegenerated reports false.
    EXPECT_EQ(flat.getNormal(), Vector3(0, 0, 1));
    EXPECT_EQ(flat.getSurface(), 0.0f);
    EXPECT_FALSE(flat.isDegenerated(1e-5f)); // no edge is degenerate
    EXPECT_TRUE(
        Triangle3(Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(1, 0, 0)).isDegenerated(1e-5f));
    // (2,0,1e-6) lies within 1e-5 of vertex (2,0,0), so the two triangles share a vertex.
    EXPECT_TRUE(t.vertexInCommon(
        Triangle3(Vector3(2, 0, 1e-6f), Vector3(5, 5, 5), Vector3(6, 6, 6)), 1e-5f));
    EXPECT_FALSE(t.vertexInCommon(flat + Vector3(10, 0, 0), 1e-5f));
    EXPECT_EQ(t + Vector3(0, 0, 1),
              Triangle3(Vector3(0, 0, 1), Vector3(2, 0, 1), Vector3(0, 2, 1)));

    // The first draw is the full value and the second is zero.
    mvltest::ScriptedGenerator g{{0xffffffffu, 0}};
    EXPECT_EQ(t.getRandomPoint(g), Vector3(0, 0, 0)); // r1 = 1: all weight on P0
}

// Containment is judged after projecting onto the triangle's plane; degenerate triangles are
// handled as the segment or point they collapse to, with collinear vertices covering the span from
// 0 to 3.
TEST(Triangle3Test, ContainmentIncludingProjectionAndDegenerateCases)
{
    const Triangle3 t(Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(0, 2, 0));
    struct Case
    {
        const char* name;
        Triangle3 tri;
        Vector3 p;
        bool expected;
    };
    const Case cases[] = {
        {"inside", t, Vector3(0.5f, 0.5f, 0), true},
        {"above, judged by projection", t, Vector3(0.5f, 0.5f, 7), true},
        {"on the hypotenuse", t, Vector3(1, 1, 0), true},
        {"outside", t, Vector3(1.5f, 1.5f, 0), false},
        {"two equal vertices", Triangle3(Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(2, 0, 0)),
         Vector3(1, 0, 0), true},
        {"two equal vertices, off", Triangle3(Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(2, 0, 0)),
         Vector3(1, 1, 0), false},
        {"all equal", Triangle3(Vector3(1, 1, 1), Vector3(1, 1, 1), Vector3(1, 1, 1)),
         Vector3(1, 1, 1), true},
        {"collinear", Triangle3(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(3, 0, 0)),
         Vector3(2, 0, 0), true},
        {"collinear, off", Triangle3(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(3, 0, 0)),
         Vector3(4, 0, 0), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.tri.contains(c.p, 1e-5f), c.expected);
    }
}

TEST(Triangle3Test, RayAndSegmentIntersections)
{
    const Triangle3 t(Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(0, 2, 0));
    float tt;
    float u;
    float v;
    // The ray from height 3 reaches z = 0 at t = 3; u = 0.5/2 = 0.25 along P1 - P0, which has
    // length 2, and v likewise.
    ASSERT_TRUE(t.intersection(Ray3(Vector3(0.5f, 0.5f, 3), Vector3(0, 0, -1)), tt, u, v));
    EXPECT_FLOAT_EQ(tt, 3.0f);
    EXPECT_FLOAT_EQ(u, 0.25f);
    EXPECT_FLOAT_EQ(v, 0.25f);
    // Through the edge u = 0, and through a vertex.
    EXPECT_TRUE(t.intersection(Ray3(Vector3(0, 1, 3), Vector3(0, 0, -1)), tt, u, v));
    // A hit exactly on the edge x = 0 is accepted with u exactly 0, so the triangle's boundary
    // counts as inside; the vertex (2,0,0) is hit as well.
    EXPECT_EQ(u, 0.0f);
    EXPECT_TRUE(t.intersection(Ray3(Vector3(2, 0, -1), Vector3(0, 0, 1)), tt, u, v));
    // Parallel to the plane, behind the origin, beside the triangle.
    EXPECT_FALSE(t.intersection(Ray3(Vector3(0.5f, 0.5f, 0), Vector3(1, 0, 0)), tt, u, v));
    EXPECT_FALSE(t.intersection(Ray3(Vector3(0.5f, 0.5f, 3), Vector3(0, 0, 1)), tt, u, v));
    EXPECT_FALSE(t.intersection(Ray3(Vector3(1.5f, 1.5f, 3), Vector3(0, 0, -1)), tt, u, v));
    // The whole plane, without range checks.
    ASSERT_TRUE(t.generalIntersection(Ray3(Vector3(3, 3, 3), Vector3(0, 0, 1)), tt, u, v));
    EXPECT_FLOAT_EQ(tt, -3.0f);
    EXPECT_FLOAT_EQ(u, 1.5f);
    EXPECT_FALSE(t.generalIntersection(Ray3(Vector3(3, 3, 3), Vector3(1, 0, 0)), tt, u, v));

    Vector3 hit;
    // A segment crossing z = 0 hits at the crossing; a segment entirely above the plane, or one of
    // zero length, does not.
    EXPECT_TRUE(t.intersection(Segment3(Vector3(0.5f, 0.5f, 1), Vector3(0.5f, 0.5f, -1)), hit));
    EXPECT_TRUE(hit.approxEqual(Vector3(0.5f, 0.5f, 0), 1e-6f));
    EXPECT_FALSE(t.intersection(Segment3(Vector3(0.5f, 0.5f, 3), Vector3(0.5f, 0.5f, 1)), hit));
    EXPECT_FALSE(t.intersection(Segment3(Vector3(0.5f, 0.5f, 3), Vector3(0.5f, 0.5f, 3)), hit));

    Vector3 p(0.5f, 0.25f, -4);
    // projectOn moves p onto the plane and returns true when the projection lies inside the
    // triangle; otherwise it returns false and leaves the point as it was.
    EXPECT_TRUE(t.projectOn(p));
    EXPECT_TRUE(p.approxEqual(Vector3(0.5f, 0.25f, 0), 1e-6f));
    Vector3 q(3, 3, 1);
    EXPECT_FALSE(t.projectOn(q));
    EXPECT_EQ(q, Vector3(3, 3, 1));

    // Reflecting off the z = 0 plane negates z: (1,0,-1) becomes (1,0,1); the Ray3 overload
    // reflects the ray's direction, (0,1,1) becoming (0,1,-1).
    EXPECT_TRUE(t.reflectionDirection(Vector3(1, 0, -1)).approxEqual(Vector3(1, 0, 1), 1e-6f));
    EXPECT_TRUE(t.reflectionDirection(Ray3(Vector3(0, 0, -2), Vector3(0, 1, 1)))
                    .approxEqual(Vector3(0, 1, -1), 1e-6f));
}

TEST(Triangle3Test, SlopeAngle)
{
    // A triangle in the xy plane gives pi/2 for either winding, a triangle in the xz plane gives
    // 0, and a ramp rising 1 in z per unit of x gives pi/4.
    EXPECT_FLOAT_EQ(Triangle3(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)).xyAngle(),
                    kHalfPi);
    EXPECT_FLOAT_EQ(Triangle3(Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 0, 0)).xyAngle(),
                    kHalfPi);
    EXPECT_NEAR(Triangle3(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1)).xyAngle(), 0.0f,
                1e-6f);
    // A 45-degree ramp.
    EXPECT_NEAR(Triangle3(Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 0, 1)).xyAngle(), kPi / 4,
                1e-6f);
}

TEST(Plane3Test, ConstructionDistancesAndCoordinates)
{
    const Plane3 z;
    EXPECT_EQ(z.getNormal(), Vector3(0, 0, 1));
    // Three points at z = 1 give normal +z and constant -1, so points on the plane satisfy n·x +
    // constant = 0.
    const Plane3 ccw(Vector3(0, 0, 1), Vector3(1, 0, 1), Vector3(0, 1, 1));
    EXPECT_EQ(ccw.getNormal(), Vector3(0, 0, 1));
    EXPECT_EQ(ccw.getConstant(), -1.0f);
    const Plane3 p(Vector3(0, 3, 4), Vector3(0, 0, 2));
    // Normal (0,3,4) normalizes to (0,0.6,0.8); through (0,0,2) the constant is -(0.8*2) = -1.6,
    // so (0,0,3) lies at 0.8*3 - 1.6 = 0.8.
    EXPECT_TRUE(p.getNormal().approxEqual(Vector3(0, 0.6f, 0.8f), 1e-6f));
    EXPECT_NEAR(p.getConstant(), -1.6f, 1e-6f);
    EXPECT_NEAR(p.signedDistance(Vector3(0, 0, 3)), 0.8f, 1e-6f);
    EXPECT_TRUE(p.contains(Vector3(0, 0, 2), 1e-5f));
    // The distance of 0.8 exceeds the tolerance of 0.5, so the point is not on the plane.
    EXPECT_FALSE(p.contains(Vector3(0, 0, 3), 0.5f));
    // project and the coordinate solvers must all return points that lie on the plane; zCoordinate
    // keeps the given x and y and solves for z.
    EXPECT_NEAR(p.signedDistance(p.project(Vector3(5, -2, 9))), 0.0f, 1e-5f);
    EXPECT_NEAR(p.signedDistance(p.zCoordinate(1, 2)), 0.0f, 1e-5f);
    EXPECT_NEAR(p.signedDistance(p.yCoordinate(Vector2(1, 2))), 0.0f, 1e-5f);
    EXPECT_EQ(p.zCoordinate(Vector2(1, 2)).x, 1.0f);
    // A vertical plane has no z above a point: the guard keeps the division finite.
    const Plane3 wall(Vector3(1, 0, 0), 0.0f);
    EXPECT_TRUE(std::isfinite(wall.zCoordinate(1, 0).z));
    // The wall is the plane x = 0, so xCoordinate(5,7) keeps y = 5 and z = 7 and solves x = 0.
    EXPECT_EQ(wall.xCoordinate(5, 7), Vector3(0, 5, 7));

    Plane3 s;
    // setNormal normalizes (0,0,5) to (0,0,1); with the same normal, the constants then decide
    // both equality and ordering.
    s.setNormal(Vector3(0, 0, 5));
    s.setConstant(2);
    EXPECT_EQ(s, Plane3(Vector3(0, 0, 1), 2.0f));
    EXPECT_NE(s, z);
    EXPECT_TRUE(z < s);
    EXPECT_FALSE(s < z);
    std::ostringstream text;
    text << s;
    // The plane is streamed as its normal, a space, then its constant.
    EXPECT_EQ(text.str(), "(0,0,1) 2");
}

} // namespace
