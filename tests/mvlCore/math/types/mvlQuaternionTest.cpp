// Quaternion products, vector rotation, division, interpolation and the fractional product.
#include "mvlCore/math/types/mvlQuaternion.h"

#include "mvlCore/math/types/mvlRotationConversions.h"
#include "mvlMathTestHelpers.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <iterator>
#include <type_traits>
#include <vector>

using namespace mvl;
using mvltest::axisQuat;
using mvltest::hamilton;
using mvltest::near3;
using mvltest::sameRotation;

namespace
{

// The samples are the identity, a pure vector, a near-unit one, a unit one with negative w, one of
// length about 3.77, a near-identity one and zero. All pairs of them are multiplied below.
const Quaternion kSamples[] = {Quaternion(0, 0, 0, 1),
                               Quaternion(1, 0, 0, 0),
                               Quaternion(0.1f, -0.7f, 0.3f, 0.64f),
                               Quaternion(-0.5f, 0.5f, -0.5f, -0.5f),
                               Quaternion(2.0f, -1.0f, 0.5f, 3.0f),
                               Quaternion(1e-4f, 2e-4f, -3e-4f, 1.0f),
                               Quaternion(0, 0, 0, 0)};

TEST(QuaternionTest, LayoutIsScalarLast)
{
    static_assert(std::is_standard_layout<Quaternion>::value, "");
    // Sixteen-byte alignment and scalar-last storage: the raw copy shows x first and w fourth.
    static_assert(alignof(Quaternion) == 16, "");
    const Quaternion q(1, 2, 3, 4);
    float raw[4];
    std::memcpy(raw, &q, sizeof(raw));
    EXPECT_EQ(raw[0], 1.0f);
    EXPECT_EQ(raw[3], 4.0f);
    // The default constructor gives the identity (0, 0, 0, 1), not zero.
    EXPECT_EQ(Quaternion(), Quaternion(0, 0, 0, 1));
    EXPECT_EQ(Quaternion::getIdentity(), Quaternion(0, 0, 0, 1));
    EXPECT_EQ(Quaternion::getNullVector(), Quaternion(0, 0, 0, 0));
}

TEST(QuaternionTest, ProductIsTheHamiltonProduct)
{
    for (const Quaternion& a : kSamples)
    {
        for (const Quaternion& b : kSamples)
        {
            const Quaternion expected = hamilton(a, b);
            // The tolerance grows with |a||b|: for the zero sample it is 2e-6, and for the
            // length-3.77 sample squared it is about 2e-6 * 15.2.
            EXPECT_TRUE((a * b).approxEqual(expected, 2e-6f * (1 + a.length() * b.length())));
            Quaternion c = a;
            c *= b;
            // *= and multiplySelfNoReturn must give the same bits as operator*.
            EXPECT_EQ(c, a * b);
            Quaternion d = a;
            d.multiplySelfNoReturn(b);
            EXPECT_EQ(d, a * b);
        }
    }
}

/// The eight-multiplication product written out in scalar code, operation by operation in the
/// order of the formula.
Quaternion eightMultiplicationProduct(const Quaternion& a, const Quaternion& b)
{
    // Eight products in all: A, B, C, the one inside r, and the four in the return. The halving by
    // 2 is exact.
    const float A = (a.z + a.x) * (b.x + b.y);
    const float B = (a.w - a.y) * (b.w + b.z);
    const float C = (a.w + a.y) * (b.w - b.z);
    // Regrouping any sum here changes the rounding, and the test below compares bits against
    // exactly this order.
    const float r = ((a.z - a.x) * (b.x - b.y) + A + B + C) / 2.0f;
    return Quaternion(r - (A + B + C) + (a.x + a.w) * (b.x + b.w),
                      r - B + (a.w - a.x) * (b.y + b.z), r - C + (a.z + a.y) * (b.w - b.x),
                      r - A + (a.z - a.y) * (b.y - b.z));
}

TEST(QuaternionTest, ProductHasTheBitsOfTheEightMultiplicationFormula)
{
    // Signed zeros, subnormal, huge and mixed magnitudes besides the samples, and random unit
    // quaternions from a fixed seed: a 4-wide product of another form differs in the last bits
    // for nearly all of them.
    std::vector<Quaternion> inputs(std::begin(kSamples), std::end(kSamples));
    inputs.push_back(Quaternion(-0.0f, 0.0f, -0.0f, -0.0f));
    inputs.push_back(Quaternion(1e-40f, -3e-39f, 2e-45f, 1.0f));
    inputs.push_back(Quaternion(3e18f, -1e19f, 7e17f, 2e19f));
    inputs.push_back(Quaternion(1e10f, 1e-10f, -1e5f, 3.0f));
    // A linear congruential generator with a fixed seed, so the same 200 quaternions appear on
    // every run.
    uint32_t state = 2024u;
    for (int i = 0; i < 200; ++i)
    {
        float c[4];
        for (float& v : c)
        {
            state = state * 1664525u + 1013904223u;
            // The top 24 bits of the state divided by 2^24 lie in [0, 1); doubling and subtracting
            // one gives [-1, 1).
            v = static_cast<float>(state >> 8) / 16777216.0f * 2.0f - 1.0f;
        }
        inputs.push_back(Quaternion(c[0], c[1], c[2], c[3]).getNormalized());
    }
    size_t differing = 0;
    for (const Quaternion& a : inputs)
    {
        for (const Quaternion& b : inputs)
        {
            const Quaternion product = a * b;
            const Quaternion expected = eightMultiplicationProduct(a, b);
            // memcmp compares bit patterns, so signed zeros count. ++differing runs only on a
            // mismatch, so every difference is counted but only the first five are reported.
            if (std::memcmp(&product, &expected, sizeof(product)) != 0 && ++differing <= 5)
            {
                ADD_FAILURE() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") * ("
                              << b.x << ", " << b.y << ", " << b.z << ", " << b.w << ") = ("
                              << product.x << ", " << product.y << ", " << product.z << ", "
                              << product.w << "), formula (" << expected.x << ", " << expected.y
                              << ", " << expected.z << ", " << expected.w << ")";
            }
        }
    }
    EXPECT_EQ(differing, 0u) << "of " << inputs.size() * inputs.size() << " products";
    // The product may be written into one of its operands.
    Quaternion a = inputs[20];
    const Quaternion b = inputs[21];
    const Quaternion expected = eightMultiplicationProduct(a, b);
    // The output aliases the left operand, so matching the formula's bits needs both operands read
    // before the result is stored.
    Quaternion::multiply(a, a, b);
    EXPECT_EQ(std::memcmp(&a, &expected, sizeof(a)), 0);
}

TEST(QuaternionTest, ProductsComposeActiveRotationsRightToLeft)
{
    const Quaternion qx = axisQuat(0, 0.5f);
    const Quaternion qz = axisQuat(2, kHalfPi);
    const Vector3 v(1, 0, 0);
    // A quarter turn about Z takes X to Y.
    EXPECT_TRUE(near3(qz * v, Vector3(0, 1, 0), 1e-6f));
    // (qx qz) v = qx (qz v).
    EXPECT_TRUE(near3((qx * qz) * v, qx * (qz * v), 1e-6f));
}

TEST(QuaternionTest, VectorRotationMatchesTheMatrixFormulaEvenForNonUnitQuaternions)
{
    const Vector3 v(0.3f, -1.2f, 2.0f);
    for (const Quaternion& q : kSamples)
    {
        // R(q) written out as the matrix formula, which does not assume a unit q.
        const float x = q.x, y = q.y, z = q.z, w = q.w;
        // For the zero sample every entry reduces to the identity, so v comes back unchanged.
        const Vector3 expected(
            (1 - 2 * (y * y + z * z)) * v.x + 2 * (x * y - z * w) * v.y + 2 * (x * z + y * w) * v.z,
            2 * (x * y + z * w) * v.x + (1 - 2 * (x * x + z * z)) * v.y + 2 * (y * z - x * w) * v.z,
            2 * (x * z - y * w) * v.x + 2 * (y * z + x * w) * v.y +
                (1 - 2 * (x * x + y * y)) * v.z);
        const Vector3 got = q * v;
        // The error grows with the squared length, which every entry of the formula carries.
        EXPECT_TRUE(near3(got, expected, 1e-4f * (1 + q.squaredLength())));
        EXPECT_EQ(got._pad, 0.0f);
        Vector3 out;
        // rotateVecByQuat must give the same bits as q * v.
        rotateVecByQuat(out, q, v);
        EXPECT_EQ(out, got);
    }
}

TEST(QuaternionTest, DivisionIsConjugateTimesSelfScaledByOneOverTheLength)
{
    const Quaternion a = axisQuat(0, 0.7f);
    const Quaternion b = axisQuat(1, -0.4f);
    // Unit self: conj(b) a, not rescaled.
    EXPECT_TRUE((a / b).approxEqual(hamilton(b.getConjugate(), a), 1e-6f));
    // Self of length 2: the product is divided by 2.
    const Quaternion a2 = a * 2.0f;
    // |a2| = 2, so conj(b) a2 is divided by 2, which brings it back to conj(b) a.
    EXPECT_TRUE((a2 / b).approxEqual(hamilton(b.getConjugate(), a), 1e-6f));
    // Tiny self (|self|^2 < 1e-5): not rescaled.
    const Quaternion tiny(1e-3f, 0, 0, 1e-3f);
    // |tiny|^2 = 2e-6, below 1e-5, so the product is left unscaled.
    EXPECT_TRUE((tiny / b).approxEqual(hamilton(b.getConjugate(), tiny), 1e-9f));
    Quaternion c = a2;
    c /= b;
    EXPECT_EQ(c, a2 / b);
}

TEST(QuaternionTest, AngularDistanceIgnoresTheSign)
{
    const Quaternion q = axisQuat(1, 1.0f);
    // q and -q are the same rotation, so the distance is zero.
    EXPECT_FLOAT_EQ(Quaternion::angularDistance(q, -q), 0.0f);
    // The identity against a 1-radian turn has dot cos 0.5, and 2 acos(cos 0.5) = 1, the angle
    // between the rotations.
    EXPECT_NEAR(Quaternion::angularDistance(Quaternion(), q), 1.0f, 1e-5f);
    // The dot of 2q with q is 2; past 1 the result is 0.
    EXPECT_EQ(Quaternion::angularDistance(q * 2.0f, q), 0.0f); // |dot| > 1
}

TEST(QuaternionTest, SlerpFollowsTheGreatArcWithoutSignCorrection)
{
    const Quaternion a = axisQuat(2, 0.2f);
    const Quaternion b = axisQuat(2, 1.2f);
    // Halfway between 0.2 and 1.2 radians about Z is 0.7 radians.
    EXPECT_TRUE(sameRotation(Quaternion::slerp(a, b, 0.5f), axisQuat(2, 0.7f), 1e-6f));
    EXPECT_TRUE(Quaternion::slerp(a, b, 0.0f).approxEqual(a, 1e-6f));
    EXPECT_TRUE(Quaternion::slerp(a, b, 1.0f).approxEqual(b, 1e-6f));
    // Identical inputs return a without rounding.
    EXPECT_EQ(Quaternion::slerp(a, a, 0.3f), a);
    // No shorter-path correction: from a to -b goes the long way round.
    const Quaternion longWay = Quaternion::slerp(a, -b, 0.5f);
    // The dot with -b is negative and is not flipped, so the midpoint lies on the other arc. The
    // result is still unit length.
    EXPECT_FALSE(sameRotation(longWay, axisQuat(2, 0.7f), 1e-3f));
    EXPECT_NEAR(longWay.length(), 1.0f, 1e-5f);
    // Exactly opposite: a.
    EXPECT_EQ(Quaternion::slerp(a, -a, 0.5f), a);
}

TEST(QuaternionTest, SlerpOfNearlyOppositeQuaternionsKeepsARotation)
{
    // dot = -(1 - 1e-7): sin(theta) < 0.001. The midpoint of a and b would be nearly zero.
    const Quaternion a = axisQuat(0, 0.5f);
    // b turns 4e-4 radians further and is negated, so the half-angles differ by 2e-4 and the dot
    // is close to -1.
    Quaternion b = -axisQuat(0, 0.5f + 4e-4f);
    ASSERT_LT(Quaternion::dotProduct(a, b), -0.9999999f);
    ASSERT_GT(Quaternion::dotProduct(a, b), -1.0f);
    const Quaternion r = Quaternion::slerp(a, b, 0.5f);
    // The result must still be unit length and the same rotation as a, within 1e-3.
    EXPECT_NEAR(r.length(), 1.0f, 1e-5f);
    EXPECT_TRUE(sameRotation(r, a, 1e-3f));
    // Nearly equal: the midpoint.
    const Quaternion c = axisQuat(0, 0.5f + 4e-4f);
    // For nearly equal inputs the expectation is the equal-weight average of a and c, here with t
    // = 0.9.
    EXPECT_TRUE(Quaternion::slerp(a, c, 0.9f).approxEqual(a * 0.5f + c * 0.5f, 1e-7f));
}

TEST(QuaternionTest, MultiplyAlphaQuatAppliesAFractionOfTheRotation)
{
    const Quaternion self = axisQuat(0, 0.3f);
    const Quaternion q = axisQuat(2, 1.0f);
    struct Case
    {
        float alpha;
        Quaternion expected;
    };
    // alpha at or below zero keeps self, and alpha from about 1 upward gives the full product. In
    // between, self is followed by alpha times the 1-radian Z turn, such as 0.25 radians.
    const Case cases[] = {
        {-0.5f, self},
        {0.0f, self},
        {0.25f, hamilton(self, axisQuat(2, 0.25f))},
        {0.5f, hamilton(self, axisQuat(2, 0.5f))},
        {0.99999f, hamilton(self, q)},
        {1.0f, hamilton(self, q)},
        {3.0f, hamilton(self, q)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.alpha);
        Quaternion r = self;
        r.multiplyAlphaQuat(q, c.alpha);
        // sameRotation accepts either sign of the result.
        EXPECT_TRUE(sameRotation(r, c.expected, 2e-5f));
    }
    // q with a negative w is the same rotation: the shortest arc is still taken.
    Quaternion r = self;
    r.multiplyAlphaQuat(-q, 0.5f);
    EXPECT_TRUE(sameRotation(r, hamilton(self, axisQuat(2, 0.5f)), 2e-5f));
    // alpha >= 1 is exactly the product.
    r = self;
    r.multiplyAlphaQuat(q, 1.0f);
    EXPECT_EQ(r, self * q);
    // Nearly identity q: the linear weights.
    r = self;
    // A 1e-3 radian turn at alpha 0.5 must give 5e-4 radians, within 1e-6.
    r.multiplyAlphaQuat(axisQuat(1, 1e-3f), 0.5f);
    EXPECT_TRUE(sameRotation(r, hamilton(self, axisQuat(1, 5e-4f)), 1e-6f));
}

TEST(QuaternionTest, RotationBetweenUnitVectors)
{
    struct Case
    {
        Vector3 u;
        Vector3 v;
    };
    const Case cases[] = {
        {Vector3(1, 0, 0), Vector3(0, 1, 0)},
        {Vector3(0, 0, 1), Vector3(0.6f, 0, 0.8f)},
        {Vector3(0.6f, 0.8f, 0), Vector3(0, -0.6f, -0.8f)},
        {Vector3(0, 1, 0), Vector3(0, -1, 0)},              // opposite, not along X
        {Vector3(0.6f, 0.8f, 0), Vector3(-0.6f, -0.8f, 0)}, // opposite
        {Vector3(0, 0, 1), Vector3(0, 0, 1)},               // equal
    };
    for (const Case& c : cases)
    {
        // For opposite vectors any perpendicular axis makes a valid half-turn. The loop only
        // requires q u = v and unit length.
        const Quaternion q = Quaternion::getRotationBetweenUnitVectors(c.u, c.v);
        EXPECT_TRUE(near3(q * c.u, c.v, 2e-6f)) << c.u.x << c.u.y << c.u.z;
        EXPECT_NEAR(q.length(), 1.0f, 1e-6f);
    }
    const Quaternion half =
        Quaternion::getRotationBetweenUnitVectors(Vector3(1, 0, 0), Vector3(-1, 0, 0));
    // The half-turn from X to -X is pinned to the Z axis with this exact w.
    EXPECT_EQ(half, Quaternion(0, 0, 1, -4.371139e-8f));
    // Equal vectors give the exact identity.
    EXPECT_EQ(Quaternion::getRotationBetweenUnitVectors(Vector3(0, 1, 0), Vector3(0, 1, 0)),
              Quaternion(0, 0, 0, 1));
}

TEST(QuaternionTest, DualQuaternionAndCombinedOperations)
{
    const Quaternion q = axisQuat(1, 0.8f);
    const Vector3 t(1, 2, 3);
    Quaternion dq[2];
    // dq[0] is the rotation itself, and dq[1] carries the translation.
    Quaternion::quaternionTranslationToDualQuaternion(q, t, dq);
    EXPECT_EQ(dq[0], q);
    // The translation comes back as 2 dq1 conj(dq0).
    const Quaternion back = hamilton(dq[1], q.getConjugate()) * 2.0f;
    EXPECT_TRUE(back.approxEqual(Quaternion(1, 2, 3, 0), 1e-5f));

    const Vector3 a(10, 0, 0);
    const Vector3 v(0, 0, 1);
    Vector3 out;
    // mulAdd gives a + q v and mulSub gives a - q v, each compared with the separate operations.
    Quaternion::mulAdd(out, a, q, v);
    EXPECT_TRUE(near3(out, a + q * v, 1e-6f));
    Quaternion::mulSub(out, a, q, v);
    EXPECT_TRUE(near3(out, a - q * v, 1e-6f));
    Quaternion m;
    const Quaternion r = axisQuat(0, 0.1f);
    // mulmul writes the three-factor product q r q, multiplied left to right, into m.
    Quaternion::mulmul(m, q, r, q);
    EXPECT_TRUE(m.approxEqual(hamilton(hamilton(q, r), q), 1e-6f));
}

TEST(QuaternionTest, ToStringFormatsFourComponents)
{
    char buffer[64];
    // Six decimals per component, separated by commas with no spaces.
    EXPECT_STREQ(toString(Quaternion(0, 0, 0, 1), buffer, sizeof(buffer)),
                 "(0.000000,0.000000,0.000000,1.000000)");
    // With a buffer size of zero the result is the empty string.
    EXPECT_STREQ(toString(Quaternion(), buffer, 0), "");
}

} // namespace
