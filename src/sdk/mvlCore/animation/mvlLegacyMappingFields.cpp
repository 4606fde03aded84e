// LegacyMappingFields: ownership and clearing.
#include "mvlCore/animation/mvlLegacyMappingFields.h"

#include "mvlCore/animation/mvlSkeletonValidationPrivate.h"

#include <algorithm>

namespace mvl
{

// The struct owns only the skeleton. The pelvis, the chain ends of the parts and the IK bones all
// point into it, so the destructor deletes nothing else.
LegacyMappingFields::~LegacyMappingFields()
{
    delete _skeletonDescription;
}

// The skeleton, pelvis, IK bones, bone configurations and axes are left in place. finish calls
// this first and then clears those too.
void LegacyMappingFields::clearMappingPart()
{
    _spineBones.clear();
    _limbBones.clear();
    _effectorBones.clear();
    _channelMirrorSources.clear();
    _effectorMirrorSources.clear();
    _groundHeightArray.clear();
}

void LegacyMappingFields::finish()
{
    clearMappingPart();
    // The pointer is nulled after the delete, so a later finish or the destructor does not delete
    // the skeleton twice.
    delete _skeletonDescription;
    _skeletonDescription = nullptr;
    // The pelvis pointed into the deleted skeleton, so it is reset along with it. The axis values
    // below match the member initialisers: up (0, 0, 1), front (1, 0, 0).
    _pelvisBone = nullptr;
    _ikExcludedBones.clear();
    _boneConfigurations.clear();
    _upAxis = Vector3(0.0f, 0.0f, 1.0f);
    _frontAxis = Vector3(1.0f, 0.0f, 0.0f);
}

size_t LegacyMappingFields::releaseStrayBones()
{
    // Without a skeleton the bone list is empty, so every bone that a reference reaches counts as
    // unlisted.
    static const Array<HierarchicalBoneV0*> none;
    const Array<HierarchicalBoneV0*>& bones =
        _skeletonDescription != nullptr ? _skeletonDescription->_bones : none;
    // The mapping's references are pointers to constant bones: visited through a copy.
    auto visitConst = [](auto& visit, const HierarchicalBoneV0*& reference)
    {
        // visit may replace the pointer, for example with null when its bone is released. The cast
        // lets the generic visitor take a mutable pointer, and the result is written back into the
        // const reference.
        HierarchicalBoneV0* bone = const_cast<HierarchicalBoneV0*>(reference);
        visit(bone);
        reference = bone;
    };
    // The helper receives four things: the listed bones, a walker over each bone's father and
    // children, a walker over the mapping's own roots, and a tidy-up step for each bone.
    return skeletonDetail::releaseStrayBones(
        bones,
        [](HierarchicalBoneV0* bone, auto& visit)
        {
            visit(bone->_father);
            for (HierarchicalBoneV0*& child : bone->_children)
                visit(child);
        },
        [&](auto& visit)
        {
            if (_skeletonDescription != nullptr)
                visit(_skeletonDescription->_rootBone);
            visitConst(visit, _pelvisBone);
            for (Array<GenericSpecificConverterBoneV0>* parts :
                 {&_spineBones, &_limbBones, &_effectorBones})
            {
                for (GenericSpecificConverterBoneV0& part : *parts)
                {
                    // Each part has chains 0 and 1. Both ends of each chain are visited through
                    // local copies, so the setters must store them back or a cleared reference
                    // would stay behind.
                    for (unsigned int chain = 0; chain < 2; ++chain)
                    {
                        const HierarchicalBoneV0* first = part.getFirstBoneOfChain(chain);
                        const HierarchicalBoneV0* last = part.getLastBoneOfChain(chain);
                        visitConst(visit, first);
                        visitConst(visit, last);
                        part.setFirstBoneOfChain(chain, first);
                        part.setLastBoneOfChain(chain, last);
                    }
                }
            }
            for (const HierarchicalBoneV0*& bone : _ikExcludedBones)
                visitConst(visit, bone);
        },
        [](HierarchicalBoneV0* bone)
        {
            // A released child leaves null in its father's child list. The nulls are removed so
            // the list holds only remaining bones.
            Array<HierarchicalBoneV0*>& children = bone->_children;
            children.erase(std::remove(children.begin(), children.end(), nullptr), children.end());
        });
}

} // namespace mvl
