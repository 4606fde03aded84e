// Closest approach of two segments, shared by the planar and spatial segment code.
#pragma once

namespace mvl
{

/// Parameters in [0, 1] of the closest points of two segments s1 = a1 + sc u and
/// s2 = a2 + tc v, from A = u.u, B = u.v, C = v.v, D = u.(a1 - a2), E = v.(a1 - a2)
/// (the clamped closest-approach method). Segments whose directions are parallel within about
/// 0.003 rad, or degenerate ones, start from s1's first end point.
///
/// The thresholds are relative to the segments' size: fixed ones (0.001 on A C - B^2 and on the
/// numerators) would treat any pair of short segments as parallel and snap parameters to the
/// end points, giving distances several times too large below unit scale.
inline void closestApproach(float A, float B, float C, float D, float E, float& sc, float& tc)
{
    const float den = A * C - B * B;
    float sN;
    float sD = den;
    float tN;
    float tD = den;
    if (den <= 1e-5f * A * C)
    {
        sN = 0.0f;
        sD = 1.0f;
        tN = E;
        tD = C;
    }
    else
    {
        sN = B * E - C * D;
        tN = A * E - B * D;
        if (sN < 0.0f)
        {
            sN = 0.0f;
            tN = E;
            tD = C;
        }
        else if (sN > sD)
        {
            sN = sD;
            tN = E + B;
            tD = C;
        }
    }
    if (tN < 0.0f)
    {
        tN = 0.0f;
        if (-D < 0.0f)
        {
            sN = 0.0f;
        }
        else if (-D > A)
        {
            sN = sD;
        }
        else
        {
            sN = -D;
            sD = A;
        }
    }
    else if (tN > tD)
    {
        tN = tD;
        const float k = -D + B;
        if (k < 0.0f)
        {
            sN = 0.0f;
        }
        else if (k > A)
        {
            sN = sD;
        }
        else
        {
            sN = k;
            sD = A;
        }
    }
    // A zero denominator only remains with a zero numerator (a degenerate segment).
    sc = sD > 0.0f ? sN / sD : 0.0f;
    tc = tD > 0.0f ? tN / tD : 0.0f;
}

} // namespace mvl
