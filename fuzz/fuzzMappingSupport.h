// Shared by the mapping fuzzers: what is done with a mapping a loader accepted.
#pragma once

#include "mvlCore/animation/mvlGenericSpecificConverterMapping.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMappingV5.h"

#include <cstdlib>
#include <sstream>

namespace fuzz
{

/// Every query and conversion must work on an accepted mapping, and what was accepted must save
/// and load again (a load that succeeded once succeeds on its own output).
inline void exerciseLoadedMapping(mvl::GenericSpecificConverterMapping& mapping)
{
    const mvl::HierarchicalSkeletonDescription* skeleton = mapping.getSkeletonDescription();
    if (skeleton == nullptr || !skeleton->isSkeletonDescriptionValid(false))
        abort();
    volatile float sum = 0.0f;
    for (const mvl::HierarchicalBone* bone : skeleton->getBones())
        sum = sum + bone->getWorldPosUnscaled().x + static_cast<float>(bone->depth());
    mvl::Array<mvl::BoneGroup> groups;
    mvl::HierarchicalBone::isomorphicSubBranches(skeleton->getRootBone(), groups);
    mapping.checkSkeletonMapping(nullptr);
    for (const mvl::GenericSpecificConverterBone& limb : mapping.getLimbBones())
        mapping.isCacheAllowedOn(&limb, 0);

    mvl::GenericSpecificConverterMappingV5 exported;
    mapping.exportToV5(exported);
    mvl::GenericSpecificConverterMapping converted;
    if (!converted.createFromV5(exported))
        abort();
    std::stringstream file;
    if (mapping.saveMapping(file) != 0)
        abort();
    mvl::GenericSpecificConverterMapping reloaded;
    if (reloaded.loadMapping(file) != 0)
        abort();
    mapping.computeAutomaticNames();
}

} // namespace fuzz
