// The steps shared by the conversions of mapping versions 0 to 4 into the index-based layouts:
// the skeleton and every bone reference.
#pragma once

#include "mvlCore/animation/mvlBlendShapeGroupV0.h"
#include "mvlCore/animation/mvlBlindData.h"
#include "mvlCore/animation/mvlBonePhysicConfiguration.h"
#include "mvlCore/animation/mvlBonePhysicConfigurationV0.h"
#include "mvlCore/animation/mvlGenericSpecificConverterBone.h"
#include "mvlCore/animation/mvlHierarchicalSkeletonDescription.h"
#include "mvlCore/system/containers/mvlArray.h"

#include <utility>

namespace mvl
{

struct LegacyMappingFields;

namespace legacyMapping
{

/// What a version 0 to 4 mapping says in bone references, converted to indices.
struct ConvertedBones
{
    ConvertedBones() = default;
    ConvertedBones(const ConvertedBones&) = delete;
    ConvertedBones& operator=(const ConvertedBones&) = delete;
    ~ConvertedBones() { delete skeleton; }

    HierarchicalSkeletonDescription* skeleton = nullptr; ///< new; moveTo hands it over
    int pelvisBoneIndex = -1;
    Array<GenericSpecificConverterBone> spineBones;
    Array<GenericSpecificConverterBone> limbBones;
    Array<GenericSpecificConverterBone> effectorBones;
    PODArray<int> ikExcludedBones;

    /// Hands everything over to a mapping's members (the skeleton included).
    void moveTo(HierarchicalSkeletonDescription*& skeletonOut, int& pelvisOut,
                Array<GenericSpecificConverterBone>& spinesOut,
                Array<GenericSpecificConverterBone>& limbsOut,
                Array<GenericSpecificConverterBone>& effectorsOut, PODArray<int>& ikOut)
    {
        skeletonOut = skeleton;
        skeleton = nullptr;
        pelvisOut = pelvisBoneIndex;
        spinesOut = std::move(spineBones);
        limbsOut = std::move(limbBones);
        effectorsOut = std::move(effectorBones);
        ikOut = std::move(ikExcludedBones);
    }
};

/// Converts the skeleton (HierarchicalSkeletonDescription::createFrom: each bone keeps its old
/// index) and every reference to one of its bones. False, with the reason logged and nothing
/// made, when there is no skeleton, the skeleton is not valid, or a reference names a bone that
/// is not in the skeleton's list. Null IK-excluded entries are skipped.
bool convertBones(const LegacyMappingFields& old, ConvertedBones& out);

/// Each old configuration converted, appended.
void appendConfigurations(Array<BonePhysicConfiguration>& out,
                          const Array<BonePhysicConfigurationV0>& old);

/// One blind data entry of type 0 per weight of every group, in order.
void appendBlendShapes(Array<BlindData>& out, const Array<BlendShapeGroupV0>& groups);

/// Pads with `fill` or cuts to `size`.
template <typename T> void fitTo(PODArray<T>& array, size_t size, T fill)
{
    const size_t old = array.size();
    array.resize(size);
    for (size_t i = old; i < size; ++i)
        array[i] = fill;
}

} // namespace legacyMapping
} // namespace mvl
