// Comparison helpers shared by the math tests.
#pragma once

#include "mvlCore/math/types/mvlQuaternion.h"
#include "mvlCore/math/types/mvlRotationConversions.h"
#include "mvlCore/math/types/mvlVector3.h"

#include <cmath>
#include <gtest/gtest.h>

namespace mvltest
{

/// Hamilton product written out with sixteen multiplications, as an independent reference.
inline mvl::Quaternion hamilton(const mvl::Quaternion& a, const mvl::Quaternion& b)
{
    return mvl::Quaternion(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                           a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                           a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                           a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

/// Rotation about a coordinate axis (0 X, 1 Y, 2 Z) by angle.
inline mvl::Quaternion axisQuat(int axis, float angle)
{
    mvl::Quaternion q;
    mvl::toQuaternion(q, angle, static_cast<mvl::Axis::Value>(axis));
    return q;
}

/// True when two non-zero quaternions are the same rotation: their normalised rotation matrices
/// agree element-wise within tol (q and -q are the same rotation).
inline ::testing::AssertionResult sameRotation(const mvl::Quaternion& a, const mvl::Quaternion& b,
                                               float tol)
{
    mvl::RotationMatrix ma;
    mvl::RotationMatrix mb;
    mvl::fromQuaternion(ma, a);
    mvl::fromQuaternion(mb, b);
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
        {
            if (!(std::fabs(ma(r, c) - mb(r, c)) <= tol))
            {
                return ::testing::AssertionFailure()
                       << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x
                       << ", " << b.y << ", " << b.z << ", " << b.w << "): element (" << r << ", "
                       << c << ") " << ma(r, c) << " vs " << mb(r, c);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult near3(const mvl::Vector3& a, const mvl::Vector3& b, float tol)
{
    if (a.approxEqual(b, tol))
    {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                         << b.x << ", " << b.y << ", " << b.z << ")";
}

inline bool isFinite(const mvl::Quaternion& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

} // namespace mvltest
