// Rendering types (named variants of a character) and the weight overrides they apply to asset
// groups, inherited from parent rendering types.
#pragma once

#include "mvlCore/assetManagement/mvlAssetGroup.h"
#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"
#include "mvlCore/system/utils/mvlString.h"

namespace mvl
{

/// Weights that replace those of one asset group (groupIdx, into allAssetGroups).
class MVL_API WeightOverride
{
    MVL_DECLARE_RTTI()
    static void addAttributes();

    WeightOverride() = default;
    WeightOverride(int groupIdx, const PODArray<float>& groupWeights)
        : _groupIdx(groupIdx), _groupWeights(groupWeights)
    {
    }

    /// -1 until set: an override of no group.
    int _groupIdx = -1;
    PODArray<float> _groupWeights;
};

/// A named variant of a character: overrides of group weights, and the rendering type it
/// inherits further overrides from (parentRenderingType, into renderingTypes; -1 none).
class MVL_API RenderingType
{
    MVL_DECLARE_RTTI()
    static void addAttributes();

    RenderingType() = default;
    explicit RenderingType(const MvlString& name) : _name(name) {}

    /// out becomes every index i != idx of `types` whose parent is idx, in order.
    static void computeChildRenderingTypes(PODArray<int>& out, int idx,
                                           const Array<RenderingType>& types);

    MvlString _name;
    Array<WeightOverride> _weightOverrides;
    int _parentRenderingType = -1;
};

/// The first override of group `groupIdx` found in rendering type `typeIdx`, then in its parent
/// and so on; null when none is found, when an index leaves the array or when the parent links
/// come back to a type already searched (a cycle).
MVL_API const WeightOverride* findWeightOverride(const Array<RenderingType>& types, int typeIdx,
                                                 int groupIdx);

/// out becomes the weights of group `groupIdx` under rendering type `renderingTypeIdx`: those of
/// the override findWeightOverride finds, else the group's own; empty when the group index is
/// outside `groups`.
MVL_API void computeWeights(PODArray<float>& out, const Array<AssetGroup>& groups,
                            const Array<RenderingType>& types, int groupIdx, int renderingTypeIdx);

} // namespace mvl
