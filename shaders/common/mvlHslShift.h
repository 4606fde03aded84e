// Steps of the HSL colour change that the RenderMan and Arnold plug-ins perform identically.
#pragma once

#include <cmath>

namespace mvl
{
namespace crowd
{
namespace hsl
{

// The plug-ins differ only in how they wrap hue values into [0, 1) (each keeps its own RGB to HSL
// conversion and hue-position wrap); everything here is shared so that the two compute alike.

/// The thirds and sixth of the HSL conversion, as single-precision constants.
constexpr float kOneThird = 0.33333334f;
constexpr float kOneSixth = 0.16666667f;
constexpr float kTwoThirds = 0.6666667f;

/// Pushes a value in [0, 1] toward 1 (amount > 0) or toward 0 (amount < 0).
inline float pushToward(float value, float amount)
{
    return amount > 0.0f ? value + amount * (1.0f - value) : value + amount * value;
}

/// `hue` (in [0, 1)) turned by h/2 of a circle, computed in double precision and wrapped back into
/// [0, 1): h = +-1 turns it by half a circle.
inline float turnHue(float hue, float h)
{
    double turned = std::fmod(static_cast<double>(hue) + h / 2.0, 1.0);
    if (turned < 0.0)
    {
        turned += 1.0;
    }
    return static_cast<float>(turned);
}

/// One RGB channel from the HSL intermediates p and q at hue position t, already wrapped into
/// [0, 1) by the caller.
inline float hueBand(float p, float q, float t)
{
    if (t < kOneSixth)
    {
        return p + (q - p) * 6.0f * t;
    }
    if (t < 0.5f)
    {
        return q;
    }
    if (t < kTwoThirds)
    {
        return p + (q - p) * (kTwoThirds - t) * 6.0f;
    }
    return p;
}

} // namespace hsl
} // namespace crowd
} // namespace mvl
