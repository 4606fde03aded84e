// Shared constants and scalar helpers of the math library: pi in float, the nullity guard, the
// fast reciprocal square root used by every normalisation, the unit draw of random points.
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

/// Added under every reciprocal square root so that a zero vector normalises to zero instead of
/// dividing by zero.
constexpr float minimalFloatValueToAvoidTestingForNullity = 1e-37f;

/// 1 / sqrt(s) for s > 0: the hardware estimate refined by one Newton step
/// (r <- 0.5 r (3 - s r^2)), about 23 correct bits. Callers add the nullity guard to s.
inline float reciprocalSqrt(float s)
{
#ifdef MVL_MATH_HAS_SSE
    float r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(s)));
#else
    float r = 1.0f / std::sqrt(s);
#endif
    return 0.5f * r * (3.0f - s * r * r);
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
