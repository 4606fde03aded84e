// Angle wrapping and comparison.
#include "mvlCore/math/types/mvlAngleUtils.h"

namespace mvl
{

namespace
{
const double kTwoPiD = static_cast<double>(kTwoPi);
const double kPiD = static_cast<double>(kPi);
} // namespace

float AngleUtils::getModuloValue(float a)
{
    double v = a;
    if (v < -kTwoPiD)
    {
        v += std::floor(v / -kTwoPiD) * kTwoPiD;
    }
    else if (v > kTwoPiD)
    {
        v -= std::floor(v / kTwoPiD) * kTwoPiD;
    }
    if (v >= kPiD)
    {
        v -= kTwoPiD;
    }
    else if (v < -kPiD)
    {
        v += kTwoPiD;
    }
    float r = static_cast<float>(v);
    // Rounding to float can land a value just below pi on pi itself, outside the range.
    if (r >= kPi)
    {
        r = -kPi;
    }
    return r;
}

float AngleUtils::getPositiveModuloValue(float a)
{
    double v = a;
    if (v >= kTwoPiD)
    {
        v -= std::floor(v / kTwoPiD) * kTwoPiD;
    }
    if (v < 0.0)
    {
        v += std::ceil(v / -kTwoPiD) * kTwoPiD;
    }
    float r = static_cast<float>(v);
    // A tiny negative angle wraps to just below 2 pi, which can round to 2 pi itself.
    if (r >= kTwoPi)
    {
        r = 0.0f;
    }
    return r;
}

bool AngleUtils::approxEqual(float a, float b, float eps)
{
    const float p = getModuloValue(a - eps) + eps;
    const float m = getModuloValue(a + eps) - eps;
    const float bw = isModulo(b) ? b : getModuloValue(b);
    return std::fabs(p - bw) <= eps || std::fabs(m - bw) <= eps;
}

bool AngleUtils::approxDiff(float a, float b, float eps)
{
    const float p = getModuloValue(a - eps) + eps;
    const float m = getModuloValue(a + eps) - eps;
    const float bw = getModuloValue(b);
    return std::fabs(p - bw) >= eps && std::fabs(m - bw) >= eps;
}

} // namespace mvl
