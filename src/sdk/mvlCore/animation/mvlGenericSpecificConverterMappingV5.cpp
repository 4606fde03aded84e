// GenericSpecificConverterMappingV5: attribute table, clearing and the conversion from version 4.
#include "mvlCore/animation/mvlGenericSpecificConverterMappingV5.h"

#include "mvlCore/animation/mvlGenericSpecificConverterMappingV4.h"
#include "mvlCore/animation/mvlLegacyMappingConversionPrivate.h"
#include "mvlCore/system/inspection/mvlAttribute.h"

namespace mvl
{

MVL_DEFINE_RTTI(GenericSpecificConverterMappingV5, "mvl::GenericSpecificConverterMappingV5",
                "22d79c1d-5c0f-4bc0-8ecc-5fbfc1a488dc",
                &GenericSpecificConverterMappingV5::addAttributes)

void GenericSpecificConverterMappingV5::addAttributes()
{
    using M = GenericSpecificConverterMappingV5;
    // clang-format off
    AttributeTable<M>()
        .owned ("skeletonDescription",       &M::_skeletonDescription)
        .member("pelvisBoneIndex",           &M::_pelvisBoneIndex)
        .member("spineBones",                &M::_spineBones)
        .member("limbBones",                 &M::_limbBones)
        .member("effectorBones",             &M::_effectorBones)
        .member("spineBoneNames",            &M::_spineBoneNames)
        .member("limbBoneNames",             &M::_limbBoneNames)
        .member("effectorBoneNames",         &M::_effectorBoneNames)
        .member("ikExcludedBones",           &M::_ikExcludedBones)
        .member("upAxis",                    &M::_upAxis)
        .member("frontAxis",                 &M::_frontAxis)
        .member("boneConfigurations",        &M::_boneConfigurations)
        .member("channelMirrorSources",      &M::_channelMirrorSources)
        .member("effectorMirrorSources",     &M::_effectorMirrorSources)
        .member("groundHeightArray",         &M::_groundHeightArray)
        .member("blendShapeGroups",          &M::_blendShapeGroups)
        .member("squashStretchWeightsArray", &M::_squashStretchWeightsArray)
        .member("bonesSnsScaleModes",        &M::_bonesSnsScaleModes)
        .member("cacheAllowed",              &M::_cacheAllowed);
    // clang-format on
}

// The mapping owns the skeleton; copying is deleted in the header, so no two mappings hold the
// same pointer to delete.
GenericSpecificConverterMappingV5::~GenericSpecificConverterMappingV5()
{
    delete _skeletonDescription;
}

// Leaves the skeleton, pelvis index, axes, excluded bones, configurations and the version-3 and
// later arrays untouched; finish resets those.
void GenericSpecificConverterMappingV5::clearMappingPart()
{
    _spineBones.clear();
    _limbBones.clear();
    _effectorBones.clear();
    _spineBoneNames.clear();
    _limbBoneNames.clear();
    _effectorBoneNames.clear();
    _channelMirrorSources.clear();
    _effectorMirrorSources.clear();
    _groundHeightArray.clear();
}

void GenericSpecificConverterMappingV5::finish()
{
    clearMappingPart();
    // Deleted and set to null so that the destructor or a later finish does not delete it again.
    delete _skeletonDescription;
    _skeletonDescription = nullptr;
    // These match the member initializers, so a finished mapping equals a newly built one.
    _pelvisBoneIndex = -1;
    _ikExcludedBones.clear();
    _upAxis = Vector3(0.0f, 0.0f, 1.0f);
    _frontAxis = Vector3(1.0f, 0.0f, 0.0f);
    _boneConfigurations.clear();
    _blendShapeGroups.clear();
    _squashStretchWeightsArray.clear();
    _bonesSnsScaleModes.clear();
    _cacheAllowed.clear();
}

bool GenericSpecificConverterMappingV5::createFromV4(GenericSpecificConverterMappingV4& old)
{
    // Reset first: when the conversion fails the mapping is left empty rather than holding part of
    // an earlier state.
    finish();
    legacyMapping::ConvertedBones bones;
    // On failure nothing of the old mapping has been copied yet, so false comes back with the
    // mapping as finish left it.
    if (!legacyMapping::convertBones(old, bones))
        return false;
    // The converted skeleton, pelvis index, part bones and excluded bones go into these members.
    bones.moveTo(_skeletonDescription, _pelvisBoneIndex, _spineBones, _limbBones, _effectorBones,
                 _ikExcludedBones);
    _upAxis = old._upAxis;
    _frontAxis = old._frontAxis;
    // _boneConfigurations was emptied by finish, so after this it holds only what comes from the
    // old mapping.
    legacyMapping::appendConfigurations(_boneConfigurations, old._boneConfigurations);
    _channelMirrorSources = old._channelMirrorSources;
    _effectorMirrorSources = old._effectorMirrorSources;
    _groundHeightArray = old._groundHeightArray;
    _blendShapeGroups = old._blendShapeGroups;
    _spineBoneNames = old._spineBoneNames;
    _limbBoneNames = old._limbBoneNames;
    _effectorBoneNames = old._effectorBoneNames;
    _squashStretchWeightsArray = old._squashStretchWeightsArray;
    _cacheAllowed = old._cacheAllowed;
    _bonesSnsScaleModes = old._bonesSnsScaleModes;
    // Pads only a short array: with 3 modes and 5 bones, fitTo gets 5 and 0; an array already as
    // long as the bone count, or longer, is kept as it is.
    if (_bonesSnsScaleModes.size() < _skeletonDescription->getBoneCount())
        legacyMapping::fitTo(_bonesSnsScaleModes, _skeletonDescription->getBoneCount(), 0);
    return true;
}

} // namespace mvl
