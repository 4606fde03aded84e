// GenericSpecificConverterMappingV5: the mapping as version-5 files, and the character files of
// versions 1 to 5, store it.
#pragma once

#include "mvlCore/animation/mvlBlendShapeGroupV0.h"
#include "mvlCore/animation/mvlBonePhysicConfiguration.h"
#include "mvlCore/animation/mvlEffectorMirrorSource.h"
#include "mvlCore/animation/mvlGenericSpecificConverterBone.h"
#include "mvlCore/animation/mvlHierarchicalSkeletonDescription.h"
#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"
#include "mvlCore/system/utils/mvlString.h"

namespace mvl
{

class GenericSpecificConverterMappingV4;

/// The current skeleton and bone indices already; blend-shape groups instead of blind data, and
/// the axes stored as plain values.
class MVL_API GenericSpecificConverterMappingV5
{
    MVL_DECLARE_RTTI()

public:
    /// skeletonDescription (owned), pelvisBoneIndex, spineBones, limbBones, effectorBones,
    /// spineBoneNames, limbBoneNames, effectorBoneNames, ikExcludedBones, upAxis, frontAxis,
    /// boneConfigurations, channelMirrorSources, effectorMirrorSources, groundHeightArray,
    /// blendShapeGroups, squashStretchWeightsArray, bonesSnsScaleModes, cacheAllowed.
    static void addAttributes();

    GenericSpecificConverterMappingV5() = default;
    GenericSpecificConverterMappingV5(const GenericSpecificConverterMappingV5&) = delete;
    GenericSpecificConverterMappingV5& operator=(const GenericSpecificConverterMappingV5&) = delete;
    ~GenericSpecificConverterMappingV5();

    /// From a version-4 mapping (version-0 character files hold one): the skeleton converted,
    /// every bone reference turned into its index, the axes copied unchanged, everything else
    /// copied, the scale modes padded with 0 to the bone count. False, with the reason logged,
    /// when the old mapping has no skeleton, an invalid one, or refers to bones outside it.
    bool createFromV4(GenericSpecificConverterMappingV4& old);

    /// Empties the parts, their names, the mirror sources and the ground heights.
    void clearMappingPart();
    /// Back to empty (the skeleton deleted).
    void finish();

    HierarchicalSkeletonDescription* _skeletonDescription = nullptr;
    int _pelvisBoneIndex = -1;
    Array<GenericSpecificConverterBone> _spineBones;
    Array<GenericSpecificConverterBone> _limbBones;
    Array<GenericSpecificConverterBone> _effectorBones;
    Array<MvlString> _spineBoneNames;
    Array<MvlString> _limbBoneNames;
    Array<MvlString> _effectorBoneNames;
    PODArray<int> _ikExcludedBones;
    Vector3 _upAxis = Vector3(0.0f, 0.0f, 1.0f);
    Vector3 _frontAxis = Vector3(1.0f, 0.0f, 0.0f);
    Array<BonePhysicConfiguration> _boneConfigurations;
    PODArray<int> _channelMirrorSources;
    Array<EffectorMirrorSource> _effectorMirrorSources;
    PODArray<float> _groundHeightArray;
    Array<BlendShapeGroupV0> _blendShapeGroups;
    PODArray<float> _squashStretchWeightsArray;
    PODArray<int> _bonesSnsScaleModes;
    PODArray<bool> _cacheAllowed;
};

} // namespace mvl
