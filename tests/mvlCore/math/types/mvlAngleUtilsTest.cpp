// Angle wrapping, seam-aware comparison and random angles.
#include "mvlCore/math/types/mvlAngleUtils.h"

#include <cstdint>
#include <gtest/gtest.h>

using namespace mvl;

namespace
{

TEST(AngleUtilsTest, ModuloValueWrapsIntoMinusPiToPi)
{
    // Each result must lie within 2e-6 of its expected value and pass isModulo, so the range is
    // [-pi, pi), and pi itself maps to -pi.
    struct Case
    {
        float in;
        float out;
    };
    const Case cases[] = {
        {kPi, -kPi},
        {-kPi, -kPi},
        {0.0f, 0.0f},
        {kTwoPi, 0.0f},
        {-kTwoPi, 0.0f},
        {3 * kPi, 3.1415925f},
        {-7.0f, -7.0f + kTwoPi},
        {10.0f, 10.0f - 2 * kTwoPi},
        {-20.0f, -20.0f + 3 * kTwoPi},
        {1.0f, 1.0f},
        {-3.0f, -3.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.in);
        const float r = AngleUtils::getModuloValue(c.in);
        EXPECT_NEAR(r, c.out, 2e-6f);
        EXPECT_TRUE(AngleUtils::isModulo(r));
    }
    // Without a tolerance: the seam value must map to exactly -pi.
    EXPECT_EQ(AngleUtils::getModuloValue(kPi), -kPi);
    // Large values stay in range.
    for (float a : {1e4f, -1e4f, 123456.7f, -9.87654e5f})
    {
        EXPECT_TRUE(AngleUtils::isModulo(AngleUtils::getModuloValue(a))) << a;
    }
    float a = 4.0f;
    AngleUtils::moduloSelf(a);
    EXPECT_NEAR(a, 4.0f - kTwoPi, 1e-6f);
}

TEST(AngleUtilsTest, PositiveModuloValueWrapsIntoZeroToTwoPi)
{
    EXPECT_EQ(AngleUtils::getPositiveModuloValue(-kTwoPi), 0.0f);
    EXPECT_EQ(AngleUtils::getPositiveModuloValue(kTwoPi), 0.0f);
    EXPECT_NEAR(AngleUtils::getPositiveModuloValue(-1.0f), kTwoPi - 1.0f, 1e-6f);
    EXPECT_NEAR(AngleUtils::getPositiveModuloValue(13.0f), 13.0f - 2 * kTwoPi, 2e-6f);
    // A tiny negative angle rounds to 2 pi in float and wraps to 0, keeping the range.
    const float tiny = AngleUtils::getPositiveModuloValue(-1e-9f);
    // Only the range [0, 2pi) is required here, not a particular value.
    EXPECT_GE(tiny, 0.0f);
    EXPECT_LT(tiny, kTwoPi);
    EXPECT_FALSE(AngleUtils::isModulo(kPi));
    EXPECT_TRUE(AngleUtils::isModulo(-kPi));
}

TEST(AngleUtilsTest, ApproxEqualAndDiffAcrossTheSeam)
{
    // 3.14 and -3.14 lie 2pi - 6.28, about 0.0032, apart across the seam, within 0.01; approxDiff
    // gives the opposite answer to approxEqual.
    EXPECT_TRUE(AngleUtils::approxEqual(3.14f, -3.14f, 0.01f));
    EXPECT_FALSE(AngleUtils::approxDiff(3.14f, -3.14f, 0.01f));
    EXPECT_TRUE(AngleUtils::approxEqual(0.5f, 0.5f + kTwoPi, 1e-5f));
    EXPECT_FALSE(AngleUtils::approxEqual(0.5f, 0.6f, 0.01f));
    EXPECT_TRUE(AngleUtils::approxDiff(0.5f, 0.6f, 0.01f));
    EXPECT_TRUE(AngleUtils::approxEqual(-kPi, kPi, 1e-6f));
    EXPECT_NEAR(AngleUtils::distance(0.5f, 0.5f + kTwoPi + 0.25f), 0.25f, 1e-5f);
    // The inputs 3 and -3 are already in range and their difference of -6 comes back unchanged,
    // whereas the first case drops the extra 2pi.
    EXPECT_NEAR(AngleUtils::distance(3.0f, -3.0f), -6.0f, 1e-6f); // not wrapped again
}

// Returns the same value on every call, so randomAngle's result depends only on that value: 0
// gives the lower bound of the range and 0x80000000 its midpoint.
struct FixedGenerator
{
    uint32_t value;
    uint32_t rand() { return value; }
};

TEST(AngleUtilsTest, RandomAngleSpansTheWrappedInterval)
{
    FixedGenerator zero{0};
    FixedGenerator half{0x80000000u};
    EXPECT_EQ(AngleUtils::randomAngle(zero), 0.0f);
    EXPECT_FLOAT_EQ(AngleUtils::randomAngle(half), 6.2830853f / 2);
    EXPECT_FLOAT_EQ(AngleUtils::randomAngle(half, 1.0f, 2.0f), 1.5f);
    EXPECT_FLOAT_EQ(AngleUtils::randomAngle(zero, 1.0f, 2.0f), 1.0f);
    // Ranges crossing 0 stay between their bounds.
    EXPECT_FLOAT_EQ(AngleUtils::randomAngle(half, -kPi, kPi), 0.0f);
    EXPECT_FLOAT_EQ(AngleUtils::randomAngle(zero, -kPi, kPi), -kPi);
    EXPECT_FLOAT_EQ(AngleUtils::randomAngle(half, -0.1f, 0.1f), 0.0f);
}

} // namespace
