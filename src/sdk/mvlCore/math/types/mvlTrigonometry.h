// Sine and cosine of floats with the same bits on every processor.
#pragma once

#include "mvlCore/mvlExport.h"

namespace mvl
{

// The C library picks its float sine and cosine at run time by processor (with and without fused
// multiply-add) and the variants round some inputs differently. These are computed in double with
// fixed operations (exact reduction by pi/2, then polynomials on [-pi/4, pi/4]) and rounded once,
// so they give the same bits everywhere: the correctly rounded value for every float angle but
// +-9830.3984 (sine) and two large ones (cosine), where they are one unit in the last place
// away. NaN and infinities give NaN.

/// sin(angle), angle in radians.
MVL_API float sine(float angle);
/// cos(angle), angle in radians.
MVL_API float cosine(float angle);
/// Both at once (one reduction); the same bits as sine and cosine.
MVL_API void sineCosine(float angle, float& sineOut, float& cosineOut);

} // namespace mvl
