// Vector2, Vector3 and Vector4: layout, normalisation, projection and text form.
#include "mvlCore/math/types/mvlVector2.h"
#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/math/types/mvlVector4.h"

#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <type_traits>

using namespace mvl;

namespace
{

// Vector3 is aligned to 16 bytes with a fourth padding float. Copying 16 bytes reads that float as
// 0, and arithmetic results keep _pad at 0.
TEST(VectorTest, ValueTypesAreStandardLayoutWithComponentsInOrder)
{
    static_assert(std::is_standard_layout<Vector2>::value, "");
    static_assert(std::is_standard_layout<Vector3>::value, "");
    static_assert(std::is_standard_layout<Vector4>::value, "");
    static_assert(std::is_trivially_copyable<Vector3>::value, "");
    static_assert(alignof(Vector3) == 16 && alignof(Vector4) == 16, "");
    const Vector3 v(1.0f, 2.0f, 3.0f);
    float raw[4];
    std::memcpy(raw, &v, sizeof(raw));
    EXPECT_EQ(raw[0], 1.0f);
    EXPECT_EQ(raw[1], 2.0f);
    EXPECT_EQ(raw[2], 3.0f);
    EXPECT_EQ(raw[3], 0.0f); // the padding word is always 0
    EXPECT_EQ((v * 2.0f - Vector3(1, 1, 1))._pad, 0.0f);
}

// Very short (1e-15) and very long (2e15) vectors must still normalise to unit length pointing the
// same way, checked by a positive dot product with the input.
TEST(VectorTest, NormalizeSelfGivesUnitLengthAndKeepsZeroAtZero)
{
    const Vector3 cases[] = {Vector3(3, 4, 0), Vector3(1e-15f, 0, 0), Vector3(-2e15f, 1e15f, 7),
                             Vector3(0.1f, -0.2f, 0.3f)};
    for (const Vector3& c : cases)
    {
        Vector3 n = c;
        n.normalizeSelf();
        EXPECT_NEAR(n.length(), 1.0f, 2e-6f) << c.x << " " << c.y << " " << c.z;
        EXPECT_GT(n.dot(c), 0.0f);
    }
    // The nullity guard (1e-37 under the root) is felt only by vectors shorter than about 1e-15.
    Vector3 zero;
    zero.normalizeSelf();
    EXPECT_EQ(zero, Vector3(0, 0, 0));
    Vector2 zero2;
    zero2.normalizeSelf();
    EXPECT_EQ(zero2, Vector2(0, 0));
    // (-3,4) has length 5, so the result is exactly (-0.6, 0.8).
    EXPECT_EQ(Vector2(-3, 4).getNormalized(), Vector2(-0.6f, 0.8f));
}

TEST(VectorTest, CrossAndDotFollowTheRightHandRule)
{
    EXPECT_EQ(Vector3(1, 0, 0).cross(Vector3(0, 1, 0)), Vector3(0, 0, 1));
    EXPECT_EQ(Vector3(0, 1, 0).cross(Vector3(0, 0, 1)), Vector3(1, 0, 0));
    EXPECT_FLOAT_EQ(Vector3(1, 2, 3).dot(Vector3(4, -5, 6)), 12.0f);
    EXPECT_FLOAT_EQ(Vector2(1, 0).cross(Vector2(0, 1)), 1.0f);
    EXPECT_FLOAT_EQ(Vector4(1, 2, 3, 4).dot(Vector4(1, 1, 1, 1)), 10.0f);
}

TEST(VectorTest, ProjectDropsTheNamedCoordinate)
{
    const Vector3 v(1, 2, 3);
    EXPECT_EQ(v.project(Axis::X), Vector2(2, 3));
    EXPECT_EQ(v.project(Axis::Y), Vector2(1, 3));
    EXPECT_EQ(v.project(Axis::Z), Vector2(1, 2));
}

// An out-of-range Axis value makes project stop the process with SIGTRAP and print a message
// naming the function.
TEST(VectorDeathTest, ProjectWithUnknownAxisIsFatal)
{
    const Vector3 v(1, 2, 3);
    EXPECT_EXIT(v.project(static_cast<Axis::Value>(5)), testing::KilledBySignal(SIGTRAP),
                "project\n\nMorvel exit:\nUnknown axis given");
}

// Components are printed with six decimals. A buffer of 8 keeps the first seven characters plus
// the terminator. A size of 0 or a null buffer returns an empty string.
TEST(VectorTest, ToStringFormatsAndReportsNothingWhenItCannot)
{
    char buffer[64];
    EXPECT_STREQ(toString(Vector3(1, -2.5f, 0), buffer, sizeof(buffer)),
                 "(1.000000,-2.500000,0.000000)");
    char small[8];
    EXPECT_STREQ(toString(Vector3(1, 2, 3), small, sizeof(small)), "(1.0000");
    EXPECT_STREQ(toString(Vector3(1, 2, 3), buffer, 0), "");
    EXPECT_STREQ(toString(Vector3(1, 2, 3), nullptr, 16), "");
}

TEST(VectorTest, NullVectorIsOneSharedZero)
{
    EXPECT_EQ(Vector3::getNullVector(), Vector3(0, 0, 0));
    // Equal addresses show getNullVector returns one shared object, not a fresh copy.
    EXPECT_EQ(&Vector3::getNullVector(), &Vector3::getNullVector());
}

} // namespace
