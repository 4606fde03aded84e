// Rendering types and weight overrides: registration, children and the inherited weights.
#include "mvlCore/assetManagement/mvlRenderingType.h"

#include "mvlCore/system/inspection/mvlAttribute.h"

namespace mvl
{

MVL_DEFINE_RTTI(WeightOverride, "WeightOverride", "4cf48230-f856-4d1b-b907-ef17a2005ab4",
                &WeightOverride::addAttributes)
void WeightOverride::addAttributes()
{
    // clang-format off
    AttributeTable<WeightOverride>()
        .member("groupIdx",     &WeightOverride::_groupIdx)
        .member("groupWeights", &WeightOverride::_groupWeights);
    // clang-format on
}

MVL_DEFINE_RTTI(RenderingType, "RenderingType", "0dd50043-551e-43e5-99e9-a67a0e83e9f2",
                &RenderingType::addAttributes)
void RenderingType::addAttributes()
{
    // clang-format off
    AttributeTable<RenderingType>()
        .member("name",                &RenderingType::_name)
        .member("weightOverrides",     &RenderingType::_weightOverrides)
        .member("parentRenderingType", &RenderingType::_parentRenderingType);
    // clang-format on
}

void RenderingType::computeChildRenderingTypes(PODArray<int>& out, int idx,
                                               const Array<RenderingType>& types)
{
    out.clear();
    for (size_t i = 0; i < types.size(); ++i)
        if (static_cast<int>(i) != idx && types[i]._parentRenderingType == idx)
            out.push_back(static_cast<int>(i));
}

const WeightOverride* findWeightOverride(const Array<RenderingType>& types, int typeIdx,
                                         int groupIdx)
{
    // Each step searches a type not searched before until the parent links repeat one: after
    // types.size() steps they must have, and a repeated type has nothing new to offer.
    for (size_t steps = 0; steps < types.size(); ++steps)
    {
        if (typeIdx < 0 || static_cast<size_t>(typeIdx) >= types.size())
            return nullptr;
        const RenderingType& type = types[static_cast<size_t>(typeIdx)];
        for (const WeightOverride& weightOverride : type._weightOverrides)
            if (weightOverride._groupIdx == groupIdx)
                return &weightOverride;
        typeIdx = type._parentRenderingType;
    }
    return nullptr;
}

void computeWeights(PODArray<float>& out, const Array<AssetGroup>& groups,
                    const Array<RenderingType>& types, int groupIdx, int renderingTypeIdx)
{
    const WeightOverride* weightOverride = findWeightOverride(types, renderingTypeIdx, groupIdx);
    if (weightOverride != nullptr)
        out = weightOverride->_groupWeights;
    else if (groupIdx >= 0 && static_cast<size_t>(groupIdx) < groups.size())
        out = groups[static_cast<size_t>(groupIdx)]._weights;
    else
        out.clear();
}

} // namespace mvl
