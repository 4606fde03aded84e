// Round trips between every pair of rotation forms over awkward rotations, Euler orders, frames
// from two axes and angles between vectors.
#include "mvlCore/math/types/mvlRotationConversions.h"

#include "mvlCore/math/types/mvlAngleUtils.h"
#include "mvlMathTestHelpers.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace mvl;
using mvltest::axisQuat;
using mvltest::hamilton;
using mvltest::isFinite;
using mvltest::near3;
using mvltest::sameRotation;

namespace
{

// Every round trip below agrees within this tolerance on the elements of the rotation matrix
// (about 4e-5 rad), except Euler extraction close to gimbal lock, which is documented to be exact
// only at the lock itself.
constexpr float kRoundTripTol = 4e-5f;

// One named input for the round trips. Because q may be scaled or have a negative w, the tests
// compare results against it with sameRotation and kRoundTripTol rather than by equality.
struct RotationCase
{
    const char* name;
    Quaternion q; // not necessarily unit
};

// Builds the quaternion through the library's own AxisAngle path, so these cases also pass through
// the constructor's normalising and wrapping. For example, an angle of kPi arrives as -kPi (see
// ConstructionNormalisesAndWraps).
Quaternion aboutAxis(Vector3 axis, float angle)
{
    Quaternion q;
    toQuaternion(q, AxisAngle(axis, angle));
    return q;
}

// The three angles go into EulerAngles in order. Per kOrders, ZYX composes q_X(c) q_Y(b) q_Z(a),
// so a middle angle b of ±kHalfPi gives the ZYX gimbal-lock cases below.
Quaternion fromEulerZYX(float a, float b, float c)
{
    Quaternion q;
    toQuaternionZYX(q, EulerAngles(a, b, c));
    return q;
}

// The list covers both signs of w, half turns where w is 0 or nearly 0, tiny angles where the
// vector part is close to zero, the two ZYX gimbal locks, and non-unit lengths (2.5, 0.01 and 3).
// Every case is a nonzero quaternion.
std::vector<RotationCase> awkwardRotations()
{
    return {
        {"identity", Quaternion(0, 0, 0, 1)},
        {"minus identity", Quaternion(0, 0, 0, -1)},
        {"half turn X", Quaternion(1, 0, 0, 0)},
        {"half turn Y", Quaternion(0, 1, 0, 0)},
        {"half turn Z", Quaternion(0, 0, 1, 0)},
        {"half turn XY diagonal", Quaternion(0.70710677f, 0.70710677f, 0, 0)},
        {"half turn, float pi", aboutAxis(Vector3(1, 2, 3), kPi)},
        {"nearly half turn", aboutAxis(Vector3(0, 1, 0), kPi - 1e-4f)},
        {"quarter turn X", axisQuat(0, kHalfPi)},
        {"tiny angle X", axisQuat(0, 1e-4f)},
        {"tiny angle oblique", aboutAxis(Vector3(1, 2, 3), 1e-6f)},
        {"generic", fromEulerZYX(0.3f, -0.7f, 1.1f)},
        {"generic negative w", -fromEulerZYX(2.5f, 0.4f, -3.0f)},
        {"ZYX gimbal +", fromEulerZYX(0.3f, kHalfPi, 0.5f)},
        {"ZYX gimbal -", fromEulerZYX(-1.0f, -kHalfPi, 2.0f)},
        {"not normalised large", fromEulerZYX(0.3f, -0.7f, 1.1f) * 2.5f},
        {"not normalised small", aboutAxis(Vector3(0, 0, 1), 2.0f) * 0.01f},
        {"not normalised half turn", Quaternion(0, 3, 0, 0)},
    };
}

// Divides each component by the length with no guard, so it needs a nonzero quaternion. All
// awkwardRotations cases satisfy this.
Quaternion unitOf(const Quaternion& q)
{
    const float n = q.length();
    return Quaternion(q.x / n, q.y / n, q.z / n, q.w / n);
}

// fromQuaternion must accept the scaled cases and still give a proper rotation. toQuaternion must
// give a unit result, and the unit-only and three-column conversions must agree with it.
TEST(RotationRoundTripTest, QuaternionAndRotationMatrix)
{
    for (const RotationCase& c : awkwardRotations())
    {
        SCOPED_TRACE(c.name);
        RotationMatrix m;
        fromQuaternion(m, c.q);
        // A determinant of 1 for the 2.5 and 0.01 scaled cases shows that fromQuaternion takes the
        // quaternion's length into account.
        EXPECT_NEAR(m.determinant(), 1.0f, 1e-5f);
        Quaternion back;
        toQuaternion(back, m);
        EXPECT_NEAR(back.length(), 1.0f, 1e-5f);
        EXPECT_TRUE(sameRotation(back, c.q, kRoundTripTol));
        // The unit-only conversion agrees for the normalised quaternion.
        RotationMatrix mu;
        // toRotationMatrix is given unitOf(c.q) because it expects a unit quaternion. It must
        // match the general conversion within 2e-6.
        toRotationMatrix(mu, unitOf(c.q));
        EXPECT_TRUE(mu.approxEqual(m, 2e-6f));
        // The three-axis form is the matrix form on the columns.
        Quaternion fromAxes;
        // The check is exact equality, so passing the three columns separately must give bit for
        // bit the same quaternion as converting the whole matrix.
        toQuaternion(fromAxes, m.getColumn(0), m.getColumn(1), m.getColumn(2));
        EXPECT_EQ(fromAxes, back);
        // The matrix rotates vectors as the quaternion does.
        const Vector3 v(0.2f, -0.5f, 0.9f);
        // The vector is rotated by the normalised quaternion because m is a proper rotation
        // whatever the length of c.q.
        EXPECT_TRUE(near3(m * v, unitOf(c.q) * v, 1e-5f));
    }
}

// Extracted angles lie in [0, 2pi] rather than being wrapped, because a negative w gives an angle
// above pi (see ExtractionEdgeCases). The axis length tolerance is loose, at 1e-3.
TEST(RotationRoundTripTest, QuaternionAndAxisAngle)
{
    for (const RotationCase& c : awkwardRotations())
    {
        SCOPED_TRACE(c.name);
        AxisAngle aa;
        toAxisAngle(aa, c.q);
        EXPECT_GE(aa.angle, 0.0f);
        EXPECT_LE(aa.angle, kTwoPi);
        EXPECT_NEAR(aa.axis.length(), 1.0f, 1e-3f);
        Quaternion back;
        toQuaternion(back, aa);
        EXPECT_TRUE(sameRotation(back, c.q, kRoundTripTol));
        // Rodrigues' formula gives the same matrix.
        RotationMatrix fromAxisAngle;
        toRotationMatrix(fromAxisAngle, aa);
        RotationMatrix fromQuat;
        fromQuaternion(fromQuat, c.q);
        EXPECT_TRUE(fromAxisAngle.approxEqual(fromQuat, kRoundTripTol));
        // The constructor's normalised, wrapped form is the same rotation.
        Quaternion viaCtor;
        // A tripled axis and an angle that may exceed pi must still give the same rotation after
        // the constructor normalises and wraps. For example, an angle of 2pi-1 wraps to -1 about
        // the same axis.
        toQuaternion(viaCtor, AxisAngle(aa.axis * 3.0f, aa.angle));
        EXPECT_TRUE(sameRotation(viaCtor, c.q, kRoundTripTol));
    }
}

using ToQuat = void (*)(Quaternion&, const EulerAngles&);
using ToEuler = int (*)(EulerAngles&, const Quaternion&);
// Pairs one Euler order's two conversions with the axis index (0 X, 1 Y, 2 Z) of each angle, so
// one loop can test all orders.
struct EulerOrder
{
    const char* name;
    ToQuat toQuat;
    ToEuler toEuler;
    int axes[3];   // the axis of the first, second and third angle
    bool reversed; // ZYX composes q_X(e2) q_Y(e1) q_Z(e0)
};
// Only ZYX is reversed. The other three compose q_axes0(e0) q_axes1(e1) q_axes2(e2) left to right.
const EulerOrder kOrders[] = {
    {"ZYX", toQuaternionZYX, toEulerAnglesZYX, {2, 1, 0}, true},
    {"ZXY", toQuaternionZXY, toEulerAnglesZXY, {2, 0, 1}, false},
    {"YZX", toQuaternionYZX, toEulerAnglesYZX, {1, 2, 0}, false},
    {"XYZ", toQuaternionXYZ, toEulerAnglesXYZ, {0, 1, 2}, false},
};

TEST(RotationRoundTripTest, QuaternionAndEulerAnglesInEveryOrder)
{
    for (const EulerOrder& order : kOrders)
    {
        for (const RotationCase& c : awkwardRotations())
        {
            SCOPED_TRACE(std::string(order.name) + " " + c.name);
            EulerAngles e;
            // The code is 0 normally, or 1 or 2 at gimbal lock (see the gimbal-lock test). Even
            // then the angles must rebuild the same rotation.
            const int code = order.toEuler(e, c.q);
            EXPECT_GE(code, 0);
            EXPECT_LE(code, 2);
            EXPECT_TRUE(std::isfinite(e[0]) && std::isfinite(e[1]) && std::isfinite(e[2]));
            Quaternion back;
            order.toQuat(back, e);
            EXPECT_TRUE(sameRotation(back, c.q, kRoundTripTol));
        }
    }
}

// Samples keep the middle angle at most 1.5 in size, away from ±kHalfPi, and the outer angles
// inside (-pi, pi). So extraction must return the same angles within 2e-4 with code 0.
TEST(EulerAnglesTest, AnglesComeBackWithCodeZeroInsideTheRange)
{
    const EulerAngles samples[] = {EulerAngles(0.3f, -0.7f, 1.1f), EulerAngles(-3.0f, 1.5f, 2.9f),
                                   EulerAngles(1e-5f, -1e-5f, 0), EulerAngles(0, 0, 0),
                                   EulerAngles(3.1f, -1.4f, -3.1f)};
    for (const EulerOrder& order : kOrders)
    {
        for (const EulerAngles& e : samples)
        {
            SCOPED_TRACE(std::string(order.name) + " " + std::to_string(e[0]) + " " +
                         std::to_string(e[1]) + " " + std::to_string(e[2]));
            Quaternion q;
            order.toQuat(q, e);
            EulerAngles back;
            EXPECT_EQ(order.toEuler(back, q), 0);
            EXPECT_TRUE(back.approxEqual(e, 2e-4f)) << back[0] << " " << back[1] << " " << back[2];
        }
    }
}

TEST(EulerAnglesTest, EachOrderIsItsProductOfElementaryRotations)
{
    const EulerAngles e(0.4f, -0.9f, 1.3f);
    for (const EulerOrder& order : kOrders)
    {
        SCOPED_TRACE(order.name);
        const Quaternion q0 = axisQuat(order.axes[0], e[0]);
        const Quaternion q1 = axisQuat(order.axes[1], e[1]);
        const Quaternion q2 = axisQuat(order.axes[2], e[2]);
        // The expected product is built with hamilton from the elementary rotations, so the
        // conversion is checked against the stated composition order rather than against itself.
        const Quaternion expected =
            order.reversed ? hamilton(hamilton(q2, q1), q0) : hamilton(hamilton(q0, q1), q2);
        Quaternion q;
        order.toQuat(q, e);
        EXPECT_TRUE(q.approxEqual(expected, 1e-6f));
    }
    // ZYX: one angle alone is the rotation about its axis, and the order matters.
    EXPECT_TRUE(fromEulerZYX(0.8f, 0, 0).approxEqual(axisQuat(2, 0.8f), 1e-7f));
    EXPECT_TRUE(fromEulerZYX(0, 0, 0.8f).approxEqual(axisQuat(0, 0.8f), 1e-7f));
    const Quaternion zyxForward =
        hamilton(hamilton(axisQuat(2, e[0]), axisQuat(1, e[1])), axisQuat(0, e[2]));
    // Composing ZYX left to right gives a rotation at least 1e-2 away for these angles, which
    // confirms the reversed flag matters.
    EXPECT_FALSE(sameRotation(fromEulerZYX(e[0], e[1], e[2]), zyxForward, 1e-2f));
}

// At lock only the combination of the outer angles is recoverable. With e = (0.3, +kHalfPi, 0.5)
// the first angle returns 0.3+0.5 = 0.8 with code 1. With -kHalfPi it returns 0.3-0.5 = -0.2 with
// code 2. The third angle comes back as exactly 0 and the middle angle exactly as given.
TEST(EulerAnglesTest, GimbalLockReturnsItsCodeAndFoldsTheTurnIntoTheFirstAngle)
{
    for (const EulerOrder& order : kOrders)
    {
        for (float middle : {kHalfPi, -kHalfPi})
        {
            SCOPED_TRACE(std::string(order.name) + (middle > 0 ? " +" : " -"));
            const EulerAngles e(0.3f, middle, 0.5f);
            Quaternion q;
            order.toQuat(q, e);
            EulerAngles back;
            EXPECT_EQ(order.toEuler(back, q), middle > 0 ? 1 : 2);
            EXPECT_EQ(back[1], middle);
            EXPECT_EQ(back[2], 0.0f);
            EXPECT_NEAR(back[0], middle > 0 ? 0.8f : -0.2f, 1e-5f);
            Quaternion again;
            order.toQuat(again, back);
            EXPECT_TRUE(sameRotation(again, q, kRoundTripTol));
            float heading = 0;
            // The function pointers are compared so that the heading-only ZYX extraction is
            // checked just for ZYX. It must return the same code and bit for bit the same first
            // angle.
            if (order.toEuler == toEulerAnglesZYX)
            {
                EXPECT_EQ(toEulerHeadingZYX(heading, q), middle > 0 ? 1 : 2);
                EXPECT_EQ(heading, back[0]);
            }
        }
    }
}

// The angles start at 9, so exact zeros show that the zero quaternion overwrites all three with
// code 0.
TEST(EulerAnglesTest, ZeroQuaternionGivesZeroAngles)
{
    for (const EulerOrder& order : kOrders)
    {
        EulerAngles e(9, 9, 9);
        EXPECT_EQ(order.toEuler(e, Quaternion(0, 0, 0, 0)), 0);
        EXPECT_TRUE(e.approxEqual(EulerAngles(0, 0, 0), 0.0f));
    }
}

// The identity reports axis X, not the default-constructed axis Z, with angle exactly 0.
TEST(AxisAngleTest, ExtractionEdgeCases)
{
    AxisAngle aa;
    toAxisAngle(aa, Quaternion(0, 0, 0, 1));
    EXPECT_EQ(aa.angle, 0.0f);
    EXPECT_EQ(aa.axis, Vector3(1, 0, 0));
    // Zero quaternion: documented as the identity.
    toAxisAngle(aa, Quaternion(0, 0, 0, 0));
    EXPECT_EQ(aa.angle, 0.0f);
    EXPECT_EQ(aa.axis, Vector3(1, 0, 0));
    // |w| > 1 is normalised and clamped.
    toAxisAngle(aa, Quaternion(0, 0, 0, 1.5f));
    EXPECT_EQ(aa.angle, 0.0f);
    // Negative w: angle above pi, not wrapped.
    toAxisAngle(aa, -axisQuat(2, 1.0f));
    EXPECT_NEAR(aa.angle, kTwoPi - 1.0f, 1e-5f);
    EXPECT_TRUE(near3(aa.axis, Vector3(0, 0, -1), 1e-5f));
}

TEST(AxisAngleTest, ConstructionNormalisesAndWraps)
{
    const AxisAngle def;
    EXPECT_EQ(def.axis, Vector3(0, 0, 1));
    EXPECT_EQ(def.angle, 0.0f);
    // The axis (0,3,4) has length 5 and becomes exactly (0,0.6,0.8). kPi wraps to -kPi, so the
    // wrapped range is [-pi, pi). 7 wraps to 7-2pi, about 0.717.
    const AxisAngle aa(0, 3, 4, kPi);
    EXPECT_EQ(aa.axis, Vector3(0, 0.6f, 0.8f)); // the correctly rounded unit axis
    EXPECT_EQ(aa.angle, -kPi);
    EXPECT_NEAR(AxisAngle(Vector3(1, 0, 0), 7.0f).angle, 7.0f - kTwoPi, 1e-6f);
    const AxisAngle zeroAxis(Vector3(0, 0, 0), 1.0f);
    // A zero axis stays zero instead of being normalised.
    EXPECT_EQ(zeroAxis.axis, Vector3(0, 0, 0));
}

// approxEqual compares rotations, not fields. Axes are ignored when both angles are near zero,
// (axis, angle) equals (-axis, -angle), and angles just either side of ±pi match. approxDiff must
// be its exact negation in every case.
TEST(AxisAngleTest, ComparisonCases)
{
    const Vector3 z(0, 0, 1);
    struct Case
    {
        const char* name;
        AxisAngle a;
        AxisAngle b;
        bool equal;
    };
    const float eps = 1e-3f;
    const Case cases[] = {
        {"both near zero, axes differ", AxisAngle(z, 5e-4f), AxisAngle(Vector3(1, 0, 0), -5e-4f),
         true},
        {"same", AxisAngle(z, 1.0f), AxisAngle(z, 1.0f + 5e-4f), true},
        {"opposite axis and angle", AxisAngle(z, 1.0f), AxisAngle(-z, -1.0f), true},
        {"different angle", AxisAngle(z, 1.0f), AxisAngle(z, 1.1f), false},
        {"opposite axis same angle", AxisAngle(z, 1.0f), AxisAngle(-z, 1.0f), false},
        {"half turns across the seam", AxisAngle(z, kPi - 1e-4f), AxisAngle(z, -kPi + 1e-4f), true},
        {"half turns, opposite axes", AxisAngle(z, kPi), AxisAngle(-z, kPi), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AxisAngle::approxEqual(c.a, c.b, eps), c.equal);
        EXPECT_EQ(AxisAngle::approxDiff(c.a, c.b, eps), !c.equal);
    }
    // kTwoPi * 0 is 0, so this only checks exact equality of identical values.
    EXPECT_TRUE(AxisAngle(z, 1.0f) == AxisAngle(z, 1.0f + kTwoPi * 0));
    EXPECT_TRUE(AxisAngle(z, 1.0f) != AxisAngle(z, 2.0f));
}

// ---- frames from two axes ----

using FrameFn = Quaternion (*)(const Vector3&, const Vector3&);
// primary names the output column that must point along the normalised first vector. hint names
// the column the second vector is turned into.
struct FrameCase
{
    const char* name;
    FrameFn fn;
    int primary; // axis kept exactly
    int hint;    // axis the hint suggests
};
const FrameCase kFrames[] = {
    {"Xy", Axis_Xy_toQuaternion, 0, 1}, {"Yx", Axis_Yx_toQuaternion, 1, 0},
    {"Zy", Axis_Zy_toQuaternion, 2, 1}, {"Zx", Axis_Zx_toQuaternion, 2, 0},
    {"Yz", Axis_Yz_toQuaternion, 1, 2}, {"Xz", Axis_Xz_toQuaternion, 0, 2},
};

// Indices 0, 1 and 2 give X, Y and Z. Any other index gives the zero vector.
Vector3 unitAxis(int i)
{
    return Vector3(i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, i == 2 ? 1.0f : 0.0f);
}

TEST(FrameTest, RoundTripFromTheColumnsOfEveryAwkwardRotation)
{
    for (const FrameCase& f : kFrames)
    {
        for (const RotationCase& c : awkwardRotations())
        {
            SCOPED_TRACE(std::string(f.name) + " " + c.name);
            RotationMatrix m;
            fromQuaternion(m, c.q);
            // The primary axis unscaled, the hint scaled and tilted toward the primary.
            const Vector3 primary = m.getColumn(f.primary) * 3.0f;
            const Vector3 hint = m.getColumn(f.hint) * 0.5f + m.getColumn(f.primary) * 0.2f;
            const Quaternion q = f.fn(primary, hint);
            EXPECT_NEAR(q.length(), 1.0f, 1e-5f);
            EXPECT_TRUE(sameRotation(q, c.q, kRoundTripTol));
        }
    }
}

TEST(FrameTest, DegenerateHintsStillGiveAUnitRotationKeepingThePrimaryAxis)
{
    const Vector3 primaries[] = {Vector3(0, 0, 1), Vector3(1, 1, 0), Vector3(-2, 0.5f, 3)};
    for (const FrameCase& f : kFrames)
    {
        for (const Vector3& p : primaries)
        {
            // The hint is zero, parallel or anti-parallel, so the hint alone fixes no second axis.
            // Only unit length, finiteness and the primary axis are required.
            for (const Vector3& hint : {Vector3(0, 0, 0), p, p * -4.0f})
            {
                SCOPED_TRACE(std::string(f.name));
                const Quaternion q = f.fn(p, hint);
                ASSERT_TRUE(isFinite(q));
                EXPECT_NEAR(q.length(), 1.0f, 1e-5f);
                EXPECT_TRUE(near3(q * unitAxis(f.primary), p.getNormalized(), 1e-5f));
            }
        }
        // A zero primary axis gives the identity.
        EXPECT_EQ(f.fn(Vector3(0, 0, 0), Vector3(0, 1, 0)), Quaternion(0, 0, 0, 1));
    }
}

// Both out-argument forms must write exactly what their returning forms give. setAxis_Zy must
// build the same frame: column 2 along Z, and column 0 perpendicular to the hint y, so y lies in
// the plane of columns 1 and 2.
TEST(FrameTest, OutArgumentFormsAndSetAxisZyBuildTheSameFrame)
{
    const Vector3 Z(0.3f, -0.2f, 0.9f);
    const Vector3 y(0.1f, 1.0f, 0.2f);
    Quaternion q;
    Axis_Zy_toQuaternion(Z, y, q);
    EXPECT_EQ(q, Axis_Zy_toQuaternion(Z, y));
    Axis_Zx_toQuaternion(Z, y, q);
    EXPECT_EQ(q, Axis_Zx_toQuaternion(Z, y));
    RotationMatrix m;
    m.setAxis_Zy(Z, y);
    RotationMatrix expected;
    toRotationMatrix(expected, Axis_Zy_toQuaternion(Z, y));
    EXPECT_TRUE(m.approxEqual(expected, 2e-6f));
    EXPECT_TRUE(near3(m.getColumn(2), Z.getNormalized(), 1e-6f));
    EXPECT_NEAR(m.getColumn(0).dot(y), 0.0f, 1e-6f);
}

// ---- single-axis rotations ----

TEST(SingleAxisTest, UnknownAxisValueGivesTheZRotation)
{
    Quaternion q;
    // Axis value 5 is outside X, Y and Z and falls back to Z. The half angle is 0.5, so the result
    // is (0, 0, sin 0.5, cos 0.5).
    toQuaternion(q, 1.0f, static_cast<Axis::Value>(5));
    EXPECT_EQ(q, Quaternion(0, 0, std::sin(0.5f), std::cos(0.5f)));
    toQuaternion(q, 1.0f, Axis::X);
    EXPECT_EQ(q, Quaternion(std::sin(0.5f), 0, 0, std::cos(0.5f)));
    EXPECT_EQ(quaternionFromAngle(1.0f), axisQuat(2, 1.0f));
}

TEST(InterpolationTest, NormalisedLerpTakesTheShorterArc)
{
    const Quaternion a = axisQuat(0, 0.2f);
    const Quaternion b = axisQuat(0, 0.6f);
    Quaternion out;
    // -b is the same rotation as b, so the result at 0.5 only equals 0.4 rad about X if the
    // interpolation flips b to the shorter arc.
    interpolate_noFactorRangeCheck(out, a, -b, 0.5f);
    EXPECT_NEAR(out.length(), 1.0f, 1e-6f);
    EXPECT_TRUE(sameRotation(out, axisQuat(0, 0.4f), 1e-6f));
    interpolate_noFactorRangeCheck(out, a, b, 2.0f); // not clamped: extrapolates
    // At factor 2 the result is 2b - a, normalised. With half angles 0.1 and 0.3 this gives about
    // 0.985 rad rather than 1.0, hence the 2e-2 tolerance.
    EXPECT_TRUE(sameRotation(out, axisQuat(0, 1.0f), 2e-2f));
}

// ---- angles between vectors ----

TEST(AngleTest, UnsignedAndSignedAngles)
{
    EXPECT_FLOAT_EQ(angle(Vector3(1, 0, 0), Vector3(0, 1, 0)), kHalfPi);
    EXPECT_FLOAT_EQ(angle(Vector3(1, 0, 0), Vector3(-1, 0, 0)), kPi);
    EXPECT_EQ(angle(Vector3(2, 0, 0), Vector3(5, 0, 0)), 0.0f);
    EXPECT_NEAR(angle(Vector3(3, 0, 0), Vector3(1, 1, 0)), kPi / 4, 1e-6f);
    // A zero vector gives kHalfPi rather than NaN.
    EXPECT_FLOAT_EQ(angle(Vector3(0, 0, 0), Vector3(1, 0, 0)), kHalfPi);
    // The third vector chooses the sign: the same pair gives +kHalfPi with reference +Z and
    // -kHalfPi with -Z, whatever the reference's length.
    EXPECT_FLOAT_EQ(angle(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 5)), kHalfPi);
    EXPECT_FLOAT_EQ(angle(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, -1)), -kHalfPi);
}

// The largest absolute component wins with its sign, and ties go to the earlier axis. So (1,1,0)
// gives +X, (-1,-1,0) gives -X, and the zero vector gives +X.
TEST(AngleTest, NearestUnitAxisPrefersTheEarlierAxisOnTies)
{
    struct Case
    {
        Vector3 v;
        Vector3 expected;
    };
    const Case cases[] = {
        {Vector3(1, 1, 0), Vector3(1, 0, 0)},
        {Vector3(0.1f, 0.9f, -0.2f), Vector3(0, 1, 0)},
        {Vector3(0, 0, 0), Vector3(1, 0, 0)},
        {Vector3(-1, -1, 0), Vector3(-1, 0, 0)},
        {Vector3(0.2f, 0.1f, -3), Vector3(0, 0, -1)},
    };
    for (const Case& c : cases)
    {
        Vector3 out;
        findNearestUnitAxis(out, c.v);
        EXPECT_EQ(out, c.expected);
    }
    Vector3 out;
    findNearestUnitAxis(out, Vector3(-2, 0.1f, 0));
    // For (-2, 0.1, 0), the zero components come out as -0 even though y is positive, carrying the
    // chosen component's sign.
    EXPECT_TRUE(std::signbit(out.y) && std::signbit(out.z));
}

} // namespace
