// Inline sine and cosine for the library's own sources, with the operations (and so the bits) of
// mvl::sine and mvl::cosine: a conversion that needs several lets the compiler interleave them.
#pragma once

#include "mvlCore/math/types/mvlTrigonometry.h"

#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mvl
{
namespace trigonometry
{

constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
constexpr double kHalfPiDouble = 0x1.921fb54442d18p+0;
// pi/2 as two 30-bit parts and the rest: k times a part is exact in double for |k| < 2^23.
constexpr double kHalfPiHigh = 0x1.921fb54p+0;
constexpr double kHalfPiMiddle = 0x1.10b46118p-30;
constexpr double kHalfPiLow = 0x1.313198a2e037p-61;
// Adding and subtracting 1.5 * 2^52 rounds a double below 2^51 in magnitude to an integer.
constexpr double kRoundToInteger = 0x1.8p52;
// Below this magnitude the reduction with the three parts of pi/2 is used.
constexpr float kLargeAngle = 0x1p23f;

// Minimax coefficients of sin(r) = r + r^3 (S1 + r^2 S2 + ...) and cos(r) = 1 - r^2 / 2 +
// r^4 (C1 + r^2 C2 + ...) on [-pi/4, pi/4], accurate to double precision.
constexpr double S1 = -1.66666666666666324348e-01;
constexpr double S2 = 8.33333333332248946124e-03;
constexpr double S3 = -1.98412698298579493134e-04;
constexpr double S4 = 2.75573137070700676789e-06;
constexpr double S5 = -2.50507602534068634195e-08;
constexpr double S6 = 1.58969099521155010221e-10;
constexpr double C1 = 4.16666666666666019037e-02;
constexpr double C2 = -1.38888888888741095749e-03;
constexpr double C3 = 2.48015872894767294178e-05;
constexpr double C4 = -2.75573143513906633035e-07;
constexpr double C5 = 2.08757232129817482790e-09;
constexpr double C6 = -1.13596475577881948265e-11;

/// angle = quadrant * pi/2 + r modulo 2 pi, with |r| at most slightly above pi/4.
struct Reduced
{
    double r;
    unsigned quadrant;
};

/// Reduction of a finite angle of at least 2^23 in magnitude, exact up to 2^-94 of a quadrant.
/// The angle is m 2^e with a 24-bit integer m and e >= 0; the bits of 2/pi worth a multiple of 4
/// quadrants once multiplied by m 2^e are skipped, and the next 96 give the quadrant and r.
/// Defined out of line in mvlTrigonometry.cpp: the common path then needs no saved registers.
Reduced reduceLarge(float angle);

inline Reduced reduce(float angle)
{
    if (!(std::fabs(angle) < kLargeAngle))
        return reduceLarge(angle);
    const double a = angle;
    const double k = (a * kTwoOverPi + kRoundToInteger) - kRoundToInteger;
    // a - k pi/2 with the parts of pi/2: the first difference is exact.
    Reduced reduced;
    reduced.r = ((a - k * kHalfPiHigh) - k * kHalfPiMiddle) - k * kHalfPiLow;
    reduced.quadrant = static_cast<unsigned>(static_cast<int64_t>(k)) & 3u;
    return reduced;
}

// Both polynomials are evaluated in Estrin's order (pairs, then pairs of pairs), which shortens
// the chain of dependent operations against Horner's, and side by side: the sine in one lane of a
// two-double word and the cosine in the other, each lane rounding exactly as the scalar form.
// The order is fixed, and so are the bits.

/// sin(r) and cos(r) for |r| up to about pi/4.
inline void kernels(double r, double& sineOut, double& cosineOut)
{
    const double z = r * r;
    const double z2 = z * z;
    const double z4 = z2 * z2;
#if defined(__SSE2__)
    const __m128d vz = _mm_set1_pd(z);
    const __m128d p01 = _mm_add_pd(_mm_set_pd(C1, S1), _mm_mul_pd(vz, _mm_set_pd(C2, S2)));
    const __m128d p23 = _mm_add_pd(_mm_set_pd(C3, S3), _mm_mul_pd(vz, _mm_set_pd(C4, S4)));
    const __m128d p45 = _mm_add_pd(_mm_set_pd(C5, S5), _mm_mul_pd(vz, _mm_set_pd(C6, S6)));
    const __m128d p = _mm_add_pd(_mm_add_pd(p01, _mm_mul_pd(_mm_set1_pd(z2), p23)),
                                 _mm_mul_pd(_mm_set1_pd(z4), p45));
    // sin r = r + (r z) ps, cos r = (1 - z / 2) + z^2 pc.
    const __m128d values =
        _mm_add_pd(_mm_set_pd(1.0 - 0.5 * z, r), _mm_mul_pd(_mm_set_pd(z2, r * z), p));
    double lanes[2];
    _mm_storeu_pd(lanes, values);
    sineOut = lanes[0];
    cosineOut = lanes[1];
#else
    const double ps = ((S1 + z * S2) + z2 * (S3 + z * S4)) + z4 * (S5 + z * S6);
    const double pc = ((C1 + z * C2) + z2 * (C3 + z * C4)) + z4 * (C5 + z * C6);
    sineOut = r + r * z * ps;
    cosineOut = (1.0 - 0.5 * z) + z2 * pc;
#endif
    if (r == 0.0)
        sineOut = r; // keeps the sign of a zero angle, which the polynomial term turns to +0
}

/// sin and cos of the angle reduced to (quadrant, r): both kernels, swapped for odd quadrants and
/// negated by quadrant through tables rather than branches, whose outcome would follow the
/// angles.
inline void sineAndCosineOf(const Reduced& reduced, float& sineOut, float& cosineOut)
{
    static constexpr double kSigns[2] = {1.0, -1.0};
    double values[2];
    kernels(reduced.r, values[0], values[1]);
    const unsigned q = reduced.quadrant;
    // sin(q pi/2 + r) is sin r, cos r, -sin r, -cos r for q = 0 to 3; cos(q pi/2 + r) is cos r,
    // -sin r, -cos r, sin r. Multiplying by -1 is an exact negation.
    sineOut = static_cast<float>(values[q & 1u] * kSigns[(q >> 1) & 1u]);
    cosineOut = static_cast<float>(values[(q & 1u) ^ 1u] * kSigns[((q + 1u) >> 1) & 1u]);
}

/// sin(angle) and cos(angle); NaN for NaN and infinities.
inline void sineCosine(float angle, float& sineOut, float& cosineOut)
{
    if (!std::isfinite(angle))
    {
        sineOut = cosineOut = angle - angle;
        return;
    }
    sineAndCosineOf(reduce(angle), sineOut, cosineOut);
}

/// sin(angle) alone.
inline float sine(float angle)
{
    float s;
    float c;
    sineCosine(angle, s, c);
    return s;
}

} // namespace trigonometry
} // namespace mvl
