// Conversions between the rotation forms: quaternions, rotation matrices, Euler angles in four
// axis orders, axis-angle pairs and frames built from two axes; angles between vectors.
#pragma once

#include "mvlCore/math/types/mvlAxis.h"
#include "mvlCore/math/types/mvlAxisAngle.h"
#include "mvlCore/math/types/mvlEulerAngles.h"
#include "mvlCore/math/types/mvlQuaternion.h"
#include "mvlCore/math/types/mvlRotationMatrix.h"
#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/mvlExport.h"

namespace mvl
{

// ---- quaternion <-> rotation matrix (inline: these run for every bone of every frame) ----

/// q from a rotation matrix (trace method; the largest diagonal element picks the branch when
/// the trace is not positive). Any finite matrix gives a finite q; only rotation matrices give a
/// unit q.
inline void toQuaternion(Quaternion& q, const RotationMatrix& m)
{
    const float t = m._m[0][0] + m._m[1][1] + m._m[2][2];
    if (t > 0.0f)
    {
        const float s = std::sqrt(t + 1.0f);
        const float f = 0.5f / s;
        q.w = s * 0.5f;
        q.x = (m._m[2][1] - m._m[1][2]) * f;
        q.y = (m._m[0][2] - m._m[2][0]) * f;
        q.z = (m._m[1][0] - m._m[0][1]) * f;
        return;
    }
    int i = m._m[0][0] < m._m[1][1] ? 1 : 0;
    if (m._m[2][2] > m._m[i][i])
    {
        i = 2;
    }
    const int j = i == 2 ? 0 : i + 1;
    const int k = j == 2 ? 0 : j + 1;
    const float s = std::sqrt(m._m[i][i] - m._m[j][j] - m._m[k][k] + 1.0f);
    const float f = 0.5f / s;
    float v[3];
    v[i] = s * 0.5f;
    v[j] = (m._m[j][i] + m._m[i][j]) * f;
    v[k] = (m._m[k][i] + m._m[i][k]) * f;
    q.x = v[0];
    q.y = v[1];
    q.z = v[2];
    q.w = (m._m[k][j] - m._m[j][k]) * f;
}

/// R(q), assuming a unit q (use fromQuaternion for any other q).
inline void toRotationMatrix(RotationMatrix& m, const Quaternion& q)
{
    const float x2 = q.x + q.x;
    const float y2 = q.y + q.y;
    const float z2 = q.z + q.z;
    const float xx = q.x * x2;
    const float yy = q.y * y2;
    const float zz = q.z * z2;
    const float xy = q.x * y2;
    const float xz = q.x * z2;
    const float yz = q.y * z2;
    const float wx = q.w * x2;
    const float wy = q.w * y2;
    const float wz = q.w * z2;
    m = RotationMatrix(1.0f - (yy + zz), xy - wz, xz + wy, xy + wz, 1.0f - (xx + zz), yz - wx,
                       xz - wy, yz + wx, 1.0f - (xx + yy));
}

/// R(q) for any non-zero q: every element divided by |q|^2. The zero quaternion, which is no
/// rotation, gives the identity.
MVL_API void fromQuaternion(RotationMatrix& m, const Quaternion& q);

/// q from three axis vectors taken as the matrix columns (same computation and branch choice as
/// the matrix form).
inline void toQuaternion(Quaternion& q, const Vector3& X, const Vector3& Y, const Vector3& Z)
{
    toQuaternion(q, RotationMatrix(X.x, Y.x, Z.x, X.y, Y.y, Z.y, X.z, Y.z, Z.z));
}

/// Rotation by angle about one axis; any value other than X or Y gives the Z rotation.
MVL_API void toQuaternion(Quaternion& q, float angle, Axis::Value axis);
/// (axis sin(a/2), cos(a/2)), the axis taken as stored.
MVL_API void toQuaternion(Quaternion& q, const AxisAngle& axisAngle);
/// Rotation about Z by angle.
MVL_API Quaternion quaternionFromAngle(float angle);

/// out = R(q) v.
inline void rotateVecByQuat(Vector3& out, const Quaternion& q, const Vector3& v)
{
    out = q * v;
}

/// Rodrigues' formula, the angle first wrapped into [-pi, pi); the axis taken as stored.
MVL_API void toRotationMatrix(RotationMatrix& m, const AxisAngle& axisAngle);

// ---- Euler angles ----
//
// e0, e1, e2 are the first, second and third stored angle. ZYX composes its elementary
// rotations in the reverse order of the other three:
//   ZYX: q_X(e2) q_Y(e1) q_Z(e0)    ZXY: q_Z(e0) q_X(e1) q_Y(e2)
//   YZX: q_Y(e0) q_Z(e1) q_X(e2)    XYZ: q_X(e0) q_Y(e1) q_Z(e2)
// The inverse functions return 0, or 1 / 2 at the gimbal lock of a middle angle of +pi/2 / -pi/2
// (detected within about 0.0063 rad): the middle angle is then exactly +-pi/2, the third 0 and
// the first holds the combined turn. A non-unit q is normalised first (the zero quaternion
// gives three zero angles).

MVL_API void toQuaternionZYX(Quaternion& q, const EulerAngles& e);
MVL_API void toQuaternionZXY(Quaternion& q, const EulerAngles& e);
MVL_API void toQuaternionYZX(Quaternion& q, const EulerAngles& e);
MVL_API void toQuaternionXYZ(Quaternion& q, const EulerAngles& e);
MVL_API int toEulerAnglesZYX(EulerAngles& e, const Quaternion& q);
MVL_API int toEulerAnglesZXY(EulerAngles& e, const Quaternion& q);
MVL_API int toEulerAnglesYZX(EulerAngles& e, const Quaternion& q);
MVL_API int toEulerAnglesXYZ(EulerAngles& e, const Quaternion& q);
/// The first angle of toEulerAnglesZYX only, with the same return code.
MVL_API int toEulerHeadingZYX(float& heading, const Quaternion& q);

// ---- axis-angle ----

/// angle = 2 acos(w) in [0, 2 pi] (not wrapped); axis = (x, y, z) / sqrt(1 - w^2), or (1, 0, 0)
/// when that root is below 1e-5. Computed as 2 atan2(|(x, y, z)|, w), which is the same for a
/// unit q and keeps angles down to 2e-5 rad. A non-unit q is normalised first; the zero
/// quaternion gives angle 0 about (1, 0, 0).
MVL_API void toAxisAngle(AxisAngle& axisAngle, const Quaternion& q);

// ---- interpolation ----

/// Normalised linear interpolation along the shorter arc (b negated when a . b < 0); t is not
/// clamped. Two opposite-weighted inputs that cancel give the zero quaternion.
MVL_API void interpolate_noFactorRangeCheck(Quaternion& out, const Quaternion& a,
                                            const Quaternion& b, float t);

// ---- frames from two axes ----
//
// Each keeps the axis named by the capital letter exactly (normalised), completes a right-handed
// orthonormal frame with the hint for a second axis, and converts the columns to a quaternion.
// A zero primary axis gives the identity. When the hint is zero or parallel to the primary axis
// (sine of their angle at most 1e-6), the coordinate axis least aligned with the primary axis
// stands in for it, so the result is still a unit rotation.

MVL_API Quaternion Axis_Xy_toQuaternion(const Vector3& X, const Vector3& y);
MVL_API Quaternion Axis_Yx_toQuaternion(const Vector3& Y, const Vector3& x);
MVL_API Quaternion Axis_Zy_toQuaternion(const Vector3& Z, const Vector3& y);
MVL_API Quaternion Axis_Zx_toQuaternion(const Vector3& Z, const Vector3& x);
MVL_API Quaternion Axis_Yz_toQuaternion(const Vector3& Y, const Vector3& z);
MVL_API Quaternion Axis_Xz_toQuaternion(const Vector3& X, const Vector3& z);
MVL_API void Axis_Zy_toQuaternion(const Vector3& Z, const Vector3& y, Quaternion& out);
MVL_API void Axis_Zx_toQuaternion(const Vector3& Z, const Vector3& x, Quaternion& out);

// ---- angles between vectors ----

/// Unsigned angle in [0, pi]. Inputs that are not unit (or exactly zero) are normalised first; a
/// zero vector is at pi/2 from everything.
MVL_API float angle(const Vector3& a, const Vector3& b);
/// angle(a, b), negated when (a x b) . axis < 0.
MVL_API float angle(const Vector3& a, const Vector3& b, const Vector3& axis);
/// The signed unit axis closest in angle to v, first of +X, +Y, +Z, -X, -Y, -Z on ties; the
/// negative axes carry negative zeros, e.g. (-1, -0, -0).
MVL_API void findNearestUnitAxis(Vector3& out, const Vector3& v);

} // namespace mvl
