// A rotation written as a unit axis and an angle in [-pi, pi).
#pragma once

#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/mvlExport.h"

namespace mvl
{

/// A rotation by angle (radians) about axis. The constructors normalise the axis and wrap the
/// angle into [-pi, pi); toAxisAngle writes the members directly (angle in [0, 2 pi]).
struct MVL_API AxisAngle
{
    Vector3 axis;
    float angle;

    /// Axis (0, 0, 1), angle 0.
    AxisAngle() : axis(0.0f, 0.0f, 1.0f), angle(0.0f) {}
    AxisAngle(const Vector3& anAxis, float anAngle);
    AxisAngle(float ax, float ay, float az, float anAngle);

    /// Angles compared after wrapping, then the axis components exactly.
    bool operator==(const AxisAngle& o) const;
    bool operator!=(const AxisAngle& o) const { return !(*this == o); }

    /// True when a and b describe the same rotation within eps: both angles within eps of 0, or
    /// equal angles and axes, or opposite angles and axes, or two half turns about the same axis.
    static bool approxEqual(const AxisAngle& a, const AxisAngle& b, float eps);
    static bool approxDiff(const AxisAngle& a, const AxisAngle& b, float eps)
    {
        return !approxEqual(a, b, eps);
    }
};

} // namespace mvl
