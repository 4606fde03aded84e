// Angle wrapping into [-pi, pi) and [0, 2pi), seam-aware comparison and random angles.
#pragma once

#include "mvlCore/math/types/mvlMathDefs.h"
#include "mvlCore/mvlExport.h"

#include <cstdint>

namespace mvl
{

/// Static angle utilities (radians). Multiples of 2 pi are removed in double precision and the
/// result rounded to float; pi and 2 pi are the floats 3.1415927 and 6.2831855.
class MVL_API AngleUtils
{
public:
    /// a wrapped into [-pi, pi): getModuloValue(pi) is -pi.
    static float getModuloValue(float a);
    /// a wrapped into [0, 2 pi).
    static float getPositiveModuloValue(float a);
    /// a <- getModuloValue(a).
    static void moduloSelf(float& a) { a = getModuloValue(a); }
    /// True when -pi <= a < pi.
    static bool isModulo(float a) { return a >= -kPi && a < kPi; }
    /// getModuloValue(b) - getModuloValue(a), not wrapped again (range (-2 pi, 2 pi)).
    static float distance(float a, float b) { return getModuloValue(b) - getModuloValue(a); }
    /// True when a and b name the same direction within eps, across the +-pi seam.
    static bool approxEqual(float a, float b, float eps);
    /// True when a and b differ by at least eps across the seam (a difference of exactly eps is
    /// both equal and different).
    static bool approxDiff(float a, float b, float eps);

    /// (max - min) * (rng.rand() * 2^-32) + min: an angle between min and max. Rng is any
    /// generator whose rand() returns the next unsigned 32-bit draw (RandomNumberGenerator).
    /// The span is taken as given rather than between the bounds wrapped into [0, 2 pi): that
    /// is the same for bounds in [0, 2 pi), while wrapping only one end of a range crossing 0
    /// gave angles outside it, and (-pi, pi) always gave -pi.
    template <class Rng> static float randomAngle(Rng& rng, float min, float max)
    {
        return (max - min) * unitDraw(rng) + min;
    }
    /// randomAngle(rng, 0, 6.2830853): the upper bound is 2 pi - 0.0001.
    template <class Rng> static float randomAngle(Rng& rng)
    {
        return randomAngle(rng, 0.0f, 6.2830853f);
    }
};

} // namespace mvl
