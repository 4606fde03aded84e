// LegacyMappingFields: the members shared by the mapping file versions 0 to 4, whose parts point
// into a version-0 skeleton, with their attribute declarations.
#pragma once

#include "mvlCore/animation/mvlBonePhysicConfigurationV0.h"
#include "mvlCore/animation/mvlEffectorMirrorSource.h"
#include "mvlCore/animation/mvlGenericSpecificConverterBoneV0.h"
#include "mvlCore/animation/mvlHierarchicalSkeletonDescriptionV0.h"
#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/inspection/mvlAttribute.h"

namespace mvl
{

/// Skeleton (owned), pelvis, parts, IK bones, axes, bone configurations and the per-limb arrays
/// of a version 0 to 4 mapping. Bones are bones of the skeleton, not owned (null: none).
struct MVL_API LegacyMappingFields
{
    HierarchicalSkeletonDescriptionV0* _skeletonDescription = nullptr;
    const HierarchicalBoneV0* _pelvisBone = nullptr;
    Array<GenericSpecificConverterBoneV0> _spineBones;
    Array<GenericSpecificConverterBoneV0> _limbBones;
    Array<GenericSpecificConverterBoneV0> _effectorBones;
    Array<const HierarchicalBoneV0*> _ikExcludedBones;
    Vector3 _upAxis = Vector3(0.0f, 0.0f, 1.0f);
    Vector3 _frontAxis = Vector3(1.0f, 0.0f, 0.0f);
    Array<BonePhysicConfigurationV0> _boneConfigurations;
    PODArray<int> _channelMirrorSources;
    Array<EffectorMirrorSource> _effectorMirrorSources;
    PODArray<float> _groundHeightArray;

    LegacyMappingFields() = default;
    LegacyMappingFields(const LegacyMappingFields&) = delete;
    LegacyMappingFields& operator=(const LegacyMappingFields&) = delete;
    ~LegacyMappingFields();

    /// Empties the parts, the mirror sources and the ground heights.
    void clearMappingPart();
    /// Back to empty: also deletes the skeleton, clears the pelvis, IK bones and configurations
    /// and resets the axes.
    void finish();

    /// Deletes the bones that the skeleton's links or the mapping's references (pelvis, chain
    /// ends, IK bones) reach but the skeleton's bone list does not hold (a damaged file can make
    /// them, and nothing owns them), clearing those references. Returns their number.
    size_t releaseStrayBones();

    /// skeletonDescription (owned), pelvisBone, spineBones, limbBones, effectorBones.
    template <typename O> static void declareSkeletonAndParts(AttributeTable<O>& table)
    {
        using F = LegacyMappingFields;
        // clang-format off
        table.owned ("skeletonDescription", &F::_skeletonDescription)
             .member("pelvisBone",          &F::_pelvisBone)
             .member("spineBones",          &F::_spineBones)
             .member("limbBones",           &F::_limbBones)
             .member("effectorBones",       &F::_effectorBones);
        // clang-format on
    }
    /// ikExcludedBones, upAxis, frontAxis, boneConfigurations.
    template <typename O> static void declareBodyAttributes(AttributeTable<O>& table)
    {
        using F = LegacyMappingFields;
        // clang-format off
        table.member("ikExcludedBones",    &F::_ikExcludedBones)
             .member("upAxis",             &F::_upAxis)
             .member("frontAxis",          &F::_frontAxis)
             .member("boneConfigurations", &F::_boneConfigurations);
        // clang-format on
    }
    /// channelMirrorSources, effectorMirrorSources, groundHeightArray.
    template <typename O> static void declareLimbArrays(AttributeTable<O>& table)
    {
        using F = LegacyMappingFields;
        // clang-format off
        table.member("channelMirrorSources",  &F::_channelMirrorSources)
             .member("effectorMirrorSources", &F::_effectorMirrorSources)
             .member("groundHeightArray",     &F::_groundHeightArray);
        // clang-format on
    }
};

} // namespace mvl
