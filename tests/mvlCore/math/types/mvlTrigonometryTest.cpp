// Float sine and cosine: exact values, the correctly rounded result where the C library's
// processor-specific variants disagree, large angles, and a sweep over the whole float range.
#include "mvlCore/math/types/mvlTrigonometry.h"

#include "mvlCore/math/types/mvlMathDefs.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

using namespace mvl;

namespace
{

uint32_t bits(float v)
{
    uint32_t b;
    std::memcpy(&b, &v, sizeof(b));
    return b;
}

float fromBits(uint32_t b)
{
    float v;
    std::memcpy(&v, &b, sizeof(v));
    return v;
}

/// The correctly rounded sine and cosine, from the C library's long double functions (software
/// kernels, the same on every processor, 11 more bits than double).
float referenceSine(float a)
{
    return static_cast<float>(std::sin(static_cast<long double>(a)));
}
float referenceCosine(float a)
{
    return static_cast<float>(std::cos(static_cast<long double>(a)));
}

/// sine, cosine and sineCosine all equal the correctly rounded values, bit for bit.
testing::AssertionResult correctlyRounded(float a)
{
    float s;
    float c;
    sineCosine(a, s, c);
    const float expectedSine = referenceSine(a);
    const float expectedCosine = referenceCosine(a);
    if (bits(sine(a)) == bits(expectedSine) && bits(s) == bits(expectedSine) &&
        bits(cosine(a)) == bits(expectedCosine) && bits(c) == bits(expectedCosine))
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << std::hexfloat << "angle " << a << " (0x" << std::hex << bits(a) << "): sine "
           << sine(a) << " / " << s << ", cosine " << cosine(a) << " / " << c << ", expected "
           << expectedSine << " and " << expectedCosine;
}

TEST(TrigonometryTest, ExactValues)
{
    EXPECT_EQ(bits(sine(0.0f)), bits(0.0f));
    EXPECT_EQ(bits(sine(-0.0f)), bits(-0.0f));
    EXPECT_EQ(cosine(0.0f), 1.0f);
    EXPECT_EQ(cosine(-0.0f), 1.0f);
    EXPECT_EQ(sine(kHalfPi), 1.0f);
    EXPECT_EQ(cosine(kHalfPi), -4.371139e-8f); // kHalfPi lies just above pi/2
    EXPECT_EQ(sine(kPi), -8.742278e-8f);
    EXPECT_EQ(cosine(kPi), -1.0f);
    EXPECT_EQ(sine(-kHalfPi), -1.0f);
    EXPECT_EQ(sine(1e-30f), 1e-30f);
    EXPECT_EQ(sine(std::numeric_limits<float>::denorm_min()),
              std::numeric_limits<float>::denorm_min());
    for (float notFinite :
         {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
          std::numeric_limits<float>::quiet_NaN()})
    {
        float s = 0.0f;
        float c = 0.0f;
        sineCosine(notFinite, s, c);
        EXPECT_TRUE(std::isnan(sine(notFinite)) && std::isnan(cosine(notFinite)));
        EXPECT_TRUE(std::isnan(s) && std::isnan(c));
    }
}

TEST(TrigonometryTest, CorrectlyRoundedWhereTheCLibraryVariantsDisagree)
{
    // Angles whose float sine the C library rounds one way with fused multiply-add and the other
    // way without (found by comparing both variants over [32, 128)).
    for (uint32_t angle : {0x4255b0a9u, 0x42a35c07u, 0x42a35d44u, 0x42a97360u, 0x42cf5854u})
    {
        EXPECT_TRUE(correctlyRounded(fromBits(angle)));
        EXPECT_TRUE(correctlyRounded(-fromBits(angle)));
    }
}

TEST(TrigonometryTest, LargeAnglesAreReducedExactly)
{
    // Around 2^23, where the reduction changes method, and up to the largest float.
    const float kLargest = std::numeric_limits<float>::max();
    const float angles[] = {std::nextafter(8388608.0f, 0.0f),
                            8388608.0f,
                            std::nextafter(8388608.0f, 1e30f),
                            1e7f,
                            16777217.0f,
                            1e10f,
                            3.0e19f,
                            1e30f,
                            0x1.921fb6p+100f,
                            kLargest};
    for (float angle : angles)
    {
        EXPECT_TRUE(correctlyRounded(angle));
        EXPECT_TRUE(correctlyRounded(-angle));
    }
}

TEST(TrigonometryTest, SweepOverEveryFloatRange)
{
    // Every 65521st bit pattern, both signs: small, medium and large angles alike. (The whole
    // range was compared once: the results are the correctly rounded values but for the sine of
    // +-9830.3984 and the cosines of +-1.1004678e19 and one other large angle, one unit in the
    // last place away.)
    int failures = 0;
    for (uint64_t pattern = 0; pattern < 0x7F800000u && failures < 5; pattern += 65521)
    {
        const float angle = fromBits(static_cast<uint32_t>(pattern));
        for (float signedAngle : {angle, -angle})
        {
            const testing::AssertionResult result = correctlyRounded(signedAngle);
            if (!result)
            {
                ADD_FAILURE() << result.message();
                ++failures;
            }
        }
    }
}

} // namespace
