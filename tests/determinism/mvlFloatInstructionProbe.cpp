// Code a compiler turns into the instructions the float-instruction check refuses, when its flags
// allow it: multiply-adds that contraction fuses, and the reciprocal estimates. Built into objects
// with different flags so that the check can be shown to find each kind, and to pass the same
// code built with the project's rules.
#include <immintrin.h>

float probeMultiplyAdd(float a, float b, float c)
{
    return a * b + c;
}

double probeMultiplySubtract(double a, double b, double c)
{
    return a * b - c;
}

void probeMultiplyAddArrays(float* out, const float* a, const float* b, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = a[i] * b[i] + out[i];
}

#ifdef MVL_PROBE_ESTIMATES
float probeReciprocalSqrtEstimate(float v)
{
    return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(v)));
}

__m128 probeReciprocalEstimates(__m128 v)
{
    return _mm_rcp_ps(v);
}
#endif
