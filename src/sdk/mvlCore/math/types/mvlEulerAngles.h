// Three Euler angles whose meaning is given by the axis order of the conversion that uses them.
#pragma once

#include <cmath>

namespace mvl
{

/// The first, second and third angle (radians) of an axis order such as ZYX: for
/// toQuaternionZYX the first is about Z, the second about Y and the third about X.
struct EulerAngles
{
    float angles[3];

    constexpr EulerAngles() : angles{0.0f, 0.0f, 0.0f} {}
    constexpr EulerAngles(float first, float second, float third) : angles{first, second, third} {}

    float& operator[](int i) { return angles[i]; }
    constexpr float operator[](int i) const { return angles[i]; }

    /// True when every angle differs by at most eps, without wrapping.
    bool approxEqual(const EulerAngles& o, float eps) const
    {
        return std::fabs(angles[0] - o.angles[0]) <= eps &&
               std::fabs(angles[1] - o.angles[1]) <= eps &&
               std::fabs(angles[2] - o.angles[2]) <= eps;
    }
};

} // namespace mvl
