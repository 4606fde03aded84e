// One-dimensional simplex noise and distance units.
#include "mvlCore/math/types/mvlNoise.h"

#include "mvlCore/math/types/mvlDistanceUnit.h"

#include <cmath>
#include <csignal>
#include <gtest/gtest.h>
#include <limits>
#include <set>

using namespace mvl;

namespace
{

TEST(NoiseTest, PermutationIsAPermutationStoredTwice)
{
    // The table holds 512 entries. The loop checks that the second 256 repeat the first, and that
    // the first 256 hold 256 distinct values, so each byte value appears once.
    const uint8_t* p = getNoisePermutation();
    // Four entries are pinned, so a reordered table fails even if it is still a permutation.
    EXPECT_EQ(p[0], 151);
    EXPECT_EQ(p[1], 160);
    EXPECT_EQ(p[2], 137);
    EXPECT_EQ(p[255], 180);
    std::set<int> seen;
    for (int i = 0; i < 256; ++i)
    {
        seen.insert(p[i]);
        EXPECT_EQ(p[i], p[i + 256]);
    }
    EXPECT_EQ(seen.size(), 256u);
}

TEST(NoiseTest, KnownValuesAndZerosAtWholeNumbers)
{
    // Pins one exact output, so any change to the noise arithmetic shows here.
    EXPECT_FLOAT_EQ(sdnoise1(0.5f), 0.27685546875f);
    for (float x : {0.0f, 1.0f, 2.0f, 17.0f, 255.0f, 256.0f, -1.0f, -2.0f, -300.0f})
    {
        EXPECT_EQ(sdnoise1(x), 0.0f) << x;
    }
    // Period 256, also across zero (offsets exact in float at that magnitude).
    for (float x : {0.25f, 5.75f, -0.5f, -12.125f})
    {
        EXPECT_FLOAT_EQ(sdnoise1(x), sdnoise1(x + 256.0f)) << x;
    }
    // Bounded and finite everywhere, including beyond the int range and for non-finite input.
    for (float x = -40.0f; x < 40.0f; x += 0.173f)
    {
        const float n = sdnoise1(x);
        EXPECT_LE(std::fabs(n), 1.0f) << x;
    }
    EXPECT_TRUE(std::isfinite(sdnoise1(3e10f)));
    EXPECT_TRUE(std::isfinite(sdnoise1(-3e10f)));
    // Infinity and NaN both give exactly zero.
    EXPECT_EQ(sdnoise1(std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ(sdnoise1(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST(DistanceUnitTest, ScaleFactorsAndConversion)
{
    EXPECT_EQ(getScaleFactor(distanceUnit::Meter), 1.0f);
    EXPECT_EQ(getScaleFactor(distanceUnit::Inch), 0.0254f);
    EXPECT_EQ(getScaleFactor(distanceUnit::Yard), 0.9144f);
    // Conversion goes through metres: 1 inch is 0.0254 m, which is 2.54 cm.
    EXPECT_FLOAT_EQ(convert(1, distanceUnit::Inch, distanceUnit::Centimeter), 2.54f);
    EXPECT_FLOAT_EQ(convert(3, distanceUnit::Foot, distanceUnit::Meter), 0.9144f);
    EXPECT_FLOAT_EQ(convert(1, distanceUnit::Yard, distanceUnit::Foot), 3.0f);
    // 250 mm is 0.25 m, which is 2.5 dm.
    EXPECT_FLOAT_EQ(convert(250, distanceUnit::Millimeter, distanceUnit::Decimeter), 2.5f);
}

TEST(DistanceUnitDeathTest, UnitOutsideTheTableIsFatal)
{
    // EXPECT_EXIT runs the call in a child process. The child must die from SIGTRAP and print a
    // message naming the bad value 7.
    EXPECT_EXIT(getScaleFactor(static_cast<distanceUnit::Value>(7)),
                testing::KilledBySignal(SIGTRAP), "unknown distance unit 7");
}

} // namespace
