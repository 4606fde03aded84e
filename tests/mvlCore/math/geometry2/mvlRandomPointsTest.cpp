// Random points and angles drawn with the library's own generator stay inside their shapes.
#include "mvlCore/math/geometry2/mvlGeometry2.h"
#include "mvlCore/math/geometry2/mvlTriangle3.h"
#include "mvlCore/math/geometry2/mvlVolume.h"
#include "mvlCore/math/types/mvlAngleUtils.h"
#include "mvlCore/system/utils/mvlRandomNumberGenerator.h"

#include <gtest/gtest.h>

using namespace mvl;

namespace
{

TEST(RandomPointsTest, LibraryGeneratorDrawsStayInTheirShapes)
{
    // Seeded so that runs repeat; every draw below advances this one generator, so the order of
    // the calls fixes which values each shape receives.
    RandomNumberGenerator rng(1234);
    const Circle2 circle(Vector2(3, -1), 2.0f, false);
    const Triangle2 triangle(Vector2(0, 0), Vector2(5, 1), Vector2(1, 4));
    const Triangle3 triangle3(Vector3(0, 0, 0), Vector3(5, 1, 2), Vector3(1, 4, -1));
    const AxisAlignedBox3 box(Vector3(-1, 0, 2), Vector3(1, 3, 5));
    // Each of the 500 rounds draws once from the circle, both triangles and the box, and twice
    // from the angle helpers, in that order.
    for (int i = 0; i < 500; ++i)
    {
        EXPECT_TRUE(contains(circle, circle.randomPoint(rng), 1e-4f));
        Vector2 p;
        triangle.computeRandomPosition(rng, p);
        EXPECT_TRUE(contains(triangle, p, 1e-4f));
        EXPECT_TRUE(triangle3.contains(triangle3.getRandomPoint(rng), 1e-4f));
        EXPECT_TRUE(box.contains(box.randomPoint(rng), 1e-5f));
        const float a = AngleUtils::randomAngle(rng);
        EXPECT_GE(a, 0.0f);
        // The upper bound is the same scale the angle tests expect, where a half-range draw gives
        // exactly half of it.
        EXPECT_LE(a, 6.2830853f);
        const float b = AngleUtils::randomAngle(rng, -1.0f, 2.0f);
        EXPECT_GE(b, -1.0f);
        EXPECT_LE(b, 2.0f);
    }
    // The same seed gives the same points.
    RandomNumberGenerator again(1234);
    // Two generators with equal seeds, each used once, must give equal points; reusing a single
    // generator would compare two successive draws instead.
    RandomNumberGenerator first(1234);
    EXPECT_EQ(circle.randomPoint(first), circle.randomPoint(again));
}

} // namespace
