// Shared helpers of the crowd RenderMan patterns: reading inputs and allocating the single output.
#pragma once

#include "mvlRixInterface.h"

#include <cstddef>

namespace mvl
{
namespace crowd
{
namespace renderman
{

/// Ids shared by every crowd pattern: the single output is always the first parameter.
constexpr int kOutValueId = 0;

/// Reads a uniform input. Gives `dflt` if the renderer cannot evaluate it; a varying answer is
/// read at its first point.
template <class T> inline T evalUniform(const RixShadingContext* sctx, int id, const T& dflt)
{
    const T* value = nullptr;
    const RixSCDetail detail = sctx->EvalParam(id, -1, &value, &dflt, false);
    if (detail == k_RixSCInvalidDetail || value == nullptr)
    {
        return dflt;
    }
    return value[0];
}

/// Per-point view of an input asked for as varying: indexes the renderer's array, or repeats
/// one value when the renderer answered with a uniform one.
template <class T> struct PointValues
{
    const T* values;
    std::size_t stride;

    const T& operator[](int point) const
    {
        return values[stride * static_cast<std::size_t>(point)];
    }
};

/// Evaluates a varying input; `dflt` must outlive the returned view (a member of the pattern).
template <class T>
inline PointValues<T> evalVarying(const RixShadingContext* sctx, int id, const T& dflt)
{
    const T* value = nullptr;
    const RixSCDetail detail = sctx->EvalParam(id, -1, &value, &dflt, true);
    if (detail == k_RixSCInvalidDetail || value == nullptr)
    {
        return {&dflt, 0};
    }
    return {value, detail == k_RixSCVarying ? std::size_t(1) : std::size_t(0)};
}

/// `count` values of T from the context's Allocate (memory the renderer releases after the
/// batch); null when the context is out of memory.
template <class T> inline T* allocateFor(const RixShadingContext* sctx, int count)
{
    return static_cast<T*>(sctx->Allocate(static_cast<std::size_t>(count), sizeof(T)));
}

/// Allocates through the context the one output description (parameter 0, varying) and its array
/// of one T per point, and publishes them in `*noutputs` / `*outputs`. `*values` is null when the
/// batch has no points. Returns false (and publishes no output) when the context is out of memory.
template <class T>
inline bool allocateOutput(const RixShadingContext* sctx, RtInt* noutputs,
                           RixPattern::OutputSpec** outputs, T** values)
{
    *noutputs = 0;
    *outputs = nullptr;
    *values = nullptr;
    RixPattern::OutputSpec* outputSpec = allocateFor<RixPattern::OutputSpec>(sctx, 1);
    if (outputSpec == nullptr)
    {
        return false;
    }
    if (sctx->numPts > 0)
    {
        *values = allocateFor<T>(sctx, sctx->numPts);
        if (*values == nullptr)
        {
            return false;
        }
    }
    outputSpec->paramId = kOutValueId;
    outputSpec->detail = k_RixSCVarying;
    outputSpec->value = *values;
    *noutputs = 1;
    *outputs = outputSpec;
    return true;
}

/// Status returned by `ComputeOutputParams` when the context could not allocate the output.
constexpr int kOutOfMemory = -1;

} // namespace renderman
} // namespace crowd
} // namespace mvl
