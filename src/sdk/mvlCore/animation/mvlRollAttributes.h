// RollAttributes: how the twist of a chain is spread over its roll bones.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"

namespace mvl
{

/// One twist distribution of a chain: the bone whose rotation is spread, the roll bones that
/// take part of it and their weights (parallel arrays). Indices are specificBoneIndex values;
/// this library stores them without interpreting them.
struct MVL_API RollAttributes
{
    MVL_DECLARE_RTTI()
    /// farEndBoneIdx, rollBonesIdx, rollWeights.
    static void addAttributes();

    int _farEndBoneIdx = 0;
    Array<int> _rollBonesIdx;
    Array<float> _rollWeights;

    bool operator==(const RollAttributes& other) const;
    bool operator!=(const RollAttributes& other) const { return !(*this == other); }
};

} // namespace mvl
