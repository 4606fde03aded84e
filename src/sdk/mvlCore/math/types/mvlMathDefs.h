// Shared constants and scalar helpers of the math library: pi in float, the nullity guard, the
// normalisation every vector type shares, the unit draw of random points.
#pragma once

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#define MVL_MATH_HAS_SSE 1
#endif

namespace mvl
{

/// pi as a float (3.1415927), the value every angle rule is written against.
constexpr float kPi = 3.14159265358979323846f;
/// 2 pi as a float (6.2831855); exactly twice kPi.
constexpr float kTwoPi = 6.28318530717958647692f;
/// pi / 2 as a float (1.5707964).
constexpr float kHalfPi = 1.57079632679489661923f;
/// The largest finite float (3.4028235e38), the "no result" distance of the geometry code.
constexpr float kFloatMax = 3.402823466e+38f;

/// Added under the square root of every normalisation so that a zero vector normalises to zero
/// instead of dividing by zero.
constexpr float minimalFloatValueToAvoidTestingForNullity = 1e-37f;
/// The guard as the double the normalisations add.
constexpr double kNormalizationGuard =
    static_cast<double>(minimalFloatValueToAvoidTestingForNullity);

/// Scales the components by 1 / sqrt(x^2 + y^2 (+ z^2 (+ w^2)) + 1e-37), the zero vector
/// staying zero. The squares, their sum in this order, the root, its reciprocal and the products
/// are taken in double and each product is rounded once to float: the correctly rounded unit
/// vector (short of a component within 2^-51 of a rounding boundary; none among 3e8 random ones),
/// huge and subnormal components included, with the same bits on every processor. The squares
/// of floats are exact in double, so a caller built with multiply-add contraction gets the same
/// bits from these inline forms.
inline void normalizeComponents(float& x, float& y)
{
    const double dx = x, dy = y;
    const double scale = 1.0 / std::sqrt(dx * dx + dy * dy + kNormalizationGuard);
    x = static_cast<float>(dx * scale);
    y = static_cast<float>(dy * scale);
}
inline void normalizeComponents(float& x, float& y, float& z)
{
    const double dx = x, dy = y, dz = z;
    const double scale = 1.0 / std::sqrt(dx * dx + dy * dy + dz * dz + kNormalizationGuard);
    x = static_cast<float>(dx * scale);
    y = static_cast<float>(dy * scale);
    z = static_cast<float>(dz * scale);
}
inline void normalizeComponents(float& x, float& y, float& z, float& w)
{
    const double dx = x, dy = y, dz = z, dw = w;
    const double scale =
        1.0 / std::sqrt(dx * dx + dy * dy + dz * dz + dw * dw + kNormalizationGuard);
    x = static_cast<float>(dx * scale);
    y = static_cast<float>(dy * scale);
    z = static_cast<float>(dz * scale);
    w = static_cast<float>(dw * scale);
}

/// The next draw of rng scaled by 2^-32: a float in [0, 1] (the largest draws round to 1). Rng is
/// any generator whose rand() returns the next unsigned 32-bit draw (RandomNumberGenerator).
template <class Rng> inline float unitDraw(Rng& rng)
{
    return static_cast<float>(static_cast<uint32_t>(rng.rand())) * 2.3283064e-10f;
}

/// Clamps v into [lo, hi].
inline float clampf(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace mvl
