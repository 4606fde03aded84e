// Every normalisation of the math library against a correctly rounded reference, on inputs where
// a fast or single-precision form goes wrong: zeros, axis-aligned and near-unit vectors, tiny
// vectors where the 1e-37 guard matters, subnormal and huge components.
#include "mvlCore/math/geometry2/mvlPlane3.h"
#include "mvlCore/math/geometry2/mvlRay3.h"
#include "mvlCore/math/geometry2/mvlSegment3.h"
#include "mvlCore/math/types/mvlAxisAngle.h"
#include "mvlCore/math/types/mvlQuaternion.h"
#include "mvlCore/math/types/mvlVector2.h"
#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/math/types/mvlVector4.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>

using namespace mvl;

namespace
{

// One input vector: the 2-, 3- and 4-component checks use its first two, three or all four values.
struct Input
{
    const char* name;
    float x, y, z, w;
};

// The largest finite float. Its square overflows float but stays finite in long double.
constexpr float kMaxFloat = std::numeric_limits<float>::max();
constexpr float kMinSubnormal = std::numeric_limits<float>::denorm_min();

// clang-format off
const Input kInputs[] = {
    {"zero",                    0.0f, 0.0f, 0.0f, 0.0f},
    {"negative zeros",          -0.0f, 0.0f, -0.0f, -0.0f},
    {"along z",                 0.0f, 0.0f, 5.0f, 0.0f},
    {"along -x",                -3.0f, -0.0f, 0.0f, 0.0f},
    {"Pythagorean",             3.0f, 4.0f, 12.0f, 84.0f},
    {"near unit",               0.6f, 0.8f, 1e-4f, -1e-4f},
    {"unit plus one ulp",       1.00000012f, 0.0f, 0.0f, 0.0f},
    {"mixed signs",             0.1f, -0.2f, 0.3f, -0.4f},
    {"diagonal",                1.0f, 1.0f, 1.0f, 1.0f},
    {"wide range",              1e20f, -1e-20f, 1.0f, 7e15f},
    {"tiny, guard dominant",    1e-20f, 2e-20f, -3e-20f, 4e-20f},
    {"tiny, guard comparable",  3e-19f, -4e-19f, 2e-19f, 1e-19f},
    {"short, guard negligible", 3e-12f, 4e-12f, 0.0f, -1e-12f},
    {"subnormal",               1e-40f, -2e-41f, kMinSubnormal, 0.0f},
    {"huge",                    1e30f, -2e30f, 3e30f, 4e30f},
    {"largest floats",          kMaxFloat, -kMaxFloat, kMaxFloat, kMaxFloat},
    {"one largest float",       kMaxFloat, 1.0f, 0.0f, 0.0f},
};
// clang-format on

/// The correctly rounded components of (c[0] ... c[n-1]) / sqrt(sum of squares + 1e-37): the
/// exact squares and their sum in long double, each quotient rounded once to float.
void reference(const float* c, int n, float* out)
{
    // Worked guard case: for "tiny, guard dominant" the 3D squares sum to 1.4e-39, so the length
    // is sqrt(1.014e-37), about 3.18e-19. x then comes out near 0.0314, far from a unit vector.
    long double sum = static_cast<long double>(1e-37f);
    // A product of two floats fits exactly in a long double, and kMaxFloat squared (about 1.2e77)
    // stays finite there.
    for (int i = 0; i < n; ++i)
        sum += static_cast<long double>(c[i]) * static_cast<long double>(c[i]);
    // For the zero inputs the length is the square root of the guard alone, about 3.2e-19, so 0
    // divided by it stays 0 with its sign: a -0 input expects -0.
    const long double length = std::sqrt(sum);
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<float>(static_cast<long double>(c[i]) / length);
}

uint32_t bits(float v)
{
    uint32_t b;
    // memcpy reads the bit pattern without breaking aliasing rules.
    std::memcpy(&b, &v, sizeof(b));
    return b;
}

/// Equal bit for bit (so +0 and -0 differ); prints both vectors otherwise.
testing::AssertionResult sameBits(const float* actual, const float* expected, int n)
{
    for (int i = 0; i < n; ++i)
    {
        // The comparison is on bits, so +0 against -0 fails and the sign of zero outputs is
        // checked.
        if (bits(actual[i]) != bits(expected[i]))
        {
            testing::AssertionResult failure = testing::AssertionFailure();
            failure << "component " << i << ":";
            // Every component is printed, with '!' after the ones that differ.
            for (int k = 0; k < n; ++k)
                failure << " " << actual[k] << (bits(actual[k]) == bits(expected[k]) ? "" : "!");
            failure << " expected";
            for (int k = 0; k < n; ++k)
                failure << " " << expected[k];
            return failure;
        }
    }
    return testing::AssertionSuccess();
}

TEST(NormalizationTest, VectorsAndQuaternionsAreTheCorrectlyRoundedUnitVectors)
{
    for (const Input& in : kInputs)
    {
        SCOPED_TRACE(in.name);
        const float c[4] = {in.x, in.y, in.z, in.w};
        float expected[4];

        // Each size gets its own reference, since the 2D length ignores z and w.
        reference(c, 2, expected);
        Vector2 v2(in.x, in.y);
        v2.normalizeSelf();
        // &v2.x is read as n consecutive floats.
        EXPECT_TRUE(sameBits(&v2.x, expected, 2)) << "Vector2";

        reference(c, 3, expected);
        Vector3 v3 = Vector3(in.x, in.y, in.z).getNormalized();
        EXPECT_TRUE(sameBits(&v3.x, expected, 3)) << "Vector3";
        // The fourth float of Vector3 must stay zero after normalising.
        EXPECT_EQ(v3._pad, 0.0f);

        reference(c, 4, expected);
        const Vector4 v4 = Vector4(in.x, in.y, in.z, in.w).getNormalized();
        EXPECT_TRUE(sameBits(&v4.x, expected, 4)) << "Vector4";
        // Quaternion must follow the same rule as Vector4, with components in x, y, z, w order.
        const Quaternion q = Quaternion(in.x, in.y, in.z, in.w).getNormalized();
        EXPECT_TRUE(sameBits(&q.x, expected, 4)) << "Quaternion";
    }
}

TEST(NormalizationTest, ShapesThatNormaliseADirectionKeepTheCorrectlyRoundedUnitVector)
{
    struct Normaliser
    {
        const char* name;
        // Builds a shape from v and reads its stored direction back.
        std::function<Vector3(const Vector3&)> unit;
    };
    const Vector3 origin(1.0f, 2.0f, 3.0f);
    // Every shape is fed the same inputs and must match the 3-component reference bit for bit.
    const Normaliser normalisers[] = {
        {"Plane3(normal, point)", [&](const Vector3& v) { return Plane3(v, origin).getNormal(); }},
        {"Plane3::setNormal",
         [](const Vector3& v)
         {
             Plane3 plane;
             plane.setNormal(v);
             return plane.getNormal();
         }},
        {"AxisAngle", [](const Vector3& v) { return AxisAngle(v, 0.5f).axis; }},
        {"Segment3::getNormalizedVector",
         [](const Vector3& v) { return Segment3(Vector3(), v).getNormalizedVector(); }},
        {"ClassifiedRay3",
         [&](const Vector3& v) { return ClassifiedRay3(origin, v).getDirection(); }},
    };
    for (const Normaliser& normaliser : normalisers)
    {
        SCOPED_TRACE(normaliser.name);
        for (const Input& in : kInputs)
        {
            SCOPED_TRACE(in.name);
            // Segment3 subtracts its start point, which turns -0 into +0: positive zeros only.
            const Vector3 v(in.x + 0.0f, in.y + 0.0f, in.z + 0.0f);
            float expected[3];
            reference(&v.x, 3, expected);
            const Vector3 unit = normaliser.unit(v);
            EXPECT_TRUE(sameBits(&unit.x, expected, 3));
        }
    }
}

TEST(NormalizationTest, AxisAlignedAndExactCasesComeOutExact)
{
    // The values other rules are written against: exact on every processor.
    EXPECT_EQ(Vector3(0, 0, 5).getNormalized(), Vector3(0, 0, 1));
    // The guard is about 1e-17 relative to 1e-20, far below float precision, so y rounds to
    // exactly -1.
    EXPECT_EQ(Vector3(0, -1e-10f, 0).getNormalized(), Vector3(0, -1, 0));
    // (3, 0, 4) has length 5, and 3/5 and 4/5 round to the floats 0.6f and 0.8f.
    EXPECT_EQ(Vector3(3, 0, 4).getNormalized(), Vector3(0.6f, 0, 0.8f));
    EXPECT_EQ(Vector2(-7, 0).getNormalized(), Vector2(-1, 0));
    EXPECT_EQ(Quaternion(0, 0, 0, 2).getNormalized(), Quaternion(0, 0, 0, 1));
    // Length 2, so each component halves exactly.
    EXPECT_EQ(Quaternion(1, 1, 1, 1).getNormalized(), Quaternion(0.5f, 0.5f, 0.5f, 0.5f));
    // A unit vector stays itself.
    const Vector3 unit = Vector3(1, 2, 3).getNormalized();
    // Normalising a second time must not change a single bit.
    EXPECT_EQ(unit.getNormalized(), unit);
}

} // namespace
