// Shared by the automatic mapping and the automatic ragdoll: whether a skeleton's bone list can
// be indexed by bone index.
#pragma once

#include "mvlCore/animation/mvlHierarchicalSkeletonDescription.h"

#include <cstddef>

namespace mvl
{
namespace automaticDetail
{

/// Every entry of the bone list is a bone whose index is its position, so that indices from
/// parts and from the bones themselves both address per-bone arrays safely.
inline bool bonesInIndexOrder(const HierarchicalSkeletonDescription& skeleton)
{
    const Array<HierarchicalBone*>& bones = skeleton.getBones();
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i] == nullptr || bones[i]->getSpecificBoneIndex() != static_cast<int>(i))
            return false;
    return true;
}

} // namespace automaticDetail
} // namespace mvl
