// AxisAngle construction and comparison.
#include "mvlCore/math/types/mvlAxisAngle.h"

#include "mvlCore/math/types/mvlAngleUtils.h"

namespace mvl
{

// Wrapping here turns 4 rad into 4 - 2 pi, about -2.283. toAxisAngle writes the members directly,
// so a stored angle may also lie in [0, 2 pi].
AxisAngle::AxisAngle(const Vector3& anAxis, float anAngle) : axis(anAxis), angle(anAngle)
{
    axis.normalizeSelf();
    AngleUtils::moduloSelf(angle);
}

AxisAngle::AxisAngle(float ax, float ay, float az, float anAngle)
    : AxisAngle(Vector3(ax, ay, az), anAngle)
{
}

// Both angles are wrapped again because they may have been written directly. Since
// getModuloValue(pi) is -pi, angles pi and -pi about the same axis compare equal.
bool AxisAngle::operator==(const AxisAngle& o) const
{
    return AngleUtils::getModuloValue(angle) == AngleUtils::getModuloValue(o.angle) &&
           axis == o.axis;
}

bool AxisAngle::approxEqual(const AxisAngle& a, const AxisAngle& b, float eps)
{
    // Two near-zero angles are the identity whatever the axes, so the axes are not compared.
    if (std::fabs(a.angle) <= eps && std::fabs(b.angle) <= eps)
    {
        return true;
    }
    const bool sameAngle = AngleUtils::approxEqual(a.angle, b.angle, eps);
    const bool oppositeAngle = AngleUtils::approxEqual(a.angle, -b.angle, eps);
    const bool sameAxis = a.axis.approxEqual(b.axis, eps);
    if (sameAngle && sameAxis)
    {
        return true;
    }
    // A turn by -t about -n is the same rotation as a turn by t about n.
    if (oppositeAngle && a.axis.approxEqual(-b.axis, eps))
    {
        return true;
    }
    const float wa = AngleUtils::getModuloValue(a.angle);
    const float wb = AngleUtils::getModuloValue(b.angle);
    // A half turn by pi about n equals one by -pi about n, so near +-pi opposite angles about the
    // same axis still match.
    const bool aHalfTurn = std::fabs(std::fabs(wa) - kPi) <= eps;
    const bool bHalfTurn = std::fabs(std::fabs(wb) - kPi) <= eps;
    if (!aHalfTurn && !bHalfTurn)
    {
        return false;
    }
    return oppositeAngle && sameAxis;
}

} // namespace mvl
