// GenericSpecificConverterMapping: conversions from the mapping file versions 0 to 5 and the
// export to version 5.
#include "mvlCore/animation/mvlGenericSpecificConverterMapping.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMappingV0.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMappingV1.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMappingV2.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMappingV3.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMappingV4.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMappingV5.h"
#include "mvlCore/animation/mvlLegacyMappingConversionPrivate.h"
#include "mvlCore/system/log/mvlLog.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace mvl
{

// Shared by the V0 and V1 converters, and through V1 by V2 to V4. The pointer-based bones are
// first turned into index-based ones in a local ConvertedBones. Only when that succeeds are they
// moved into the skeleton and the part lists, and the remaining fields copied. A failed bone
// conversion returns false before any field is set.
bool GenericSpecificConverterMapping::convertPointerBasedMapping(const LegacyMappingFields& old)
{
    finish();
    legacyMapping::ConvertedBones bones;
    if (!legacyMapping::convertBones(old, bones))
        return false;
    bones.moveTo(_skeletonDescription, _pelvisBoneIndex, _spineBones, _limbBones, _effectorBones,
                 _ikExcludedBones);
    setUpAxis(old._upAxis);
    setFrontAxis(old._frontAxis);
    legacyMapping::appendConfigurations(_boneConfigurations, old._boneConfigurations);
    _channelMirrorSources = old._channelMirrorSources;
    _effectorMirrorSources = old._effectorMirrorSources;
    _groundHeightArray = old._groundHeightArray;
    // Defaults of the versions before 3 and 4; the later versions overwrite them.
    legacyMapping::fitTo(_squashStretchWeightsArray, _boneConfigurations.size(), 1.0f);
    // The scale modes get one 0 per bone of the converted skeleton. For example, a 12-bone
    // skeleton gets twelve zeros, which the V4 converter then replaces with the file's list.
    legacyMapping::fitTo(_bonesSnsScaleModes, _skeletonDescription->getBoneCount(), 0);
    return true;
}

// Version 0 files carry only the limb names, stored under _channelNames.
bool GenericSpecificConverterMapping::createFromV0(GenericSpecificConverterMappingV0& old)
{
    if (!convertPointerBasedMapping(old))
        return false;
    // The limb names are the file's; the effector names are computed.
    computeAutomaticNames();
    // Assigned after computeAutomaticNames, so the file's limb names replace the computed ones
    // while the computed spine and effector names stay.
    _limbBoneNames = old._channelNames;
    return true;
}

// Version 1 adds stored name lists for all three part kinds, so no names are computed here.
bool GenericSpecificConverterMapping::createFromV1(GenericSpecificConverterMappingV1& old)
{
    if (!convertPointerBasedMapping(old))
        return false;
    _spineBoneNames = old._spineBoneNames;
    _limbBoneNames = old._limbBoneNames;
    _effectorBoneNames = old._effectorBoneNames;
    return true;
}

// V2 to V4 each run the previous converter first, then add their own fields. V2 adds its
// blend-shape groups to _blindDataInfo.
bool GenericSpecificConverterMapping::createFromV2(GenericSpecificConverterMappingV2& old)
{
    if (!createFromV1(old))
        return false;
    legacyMapping::appendBlendShapes(_blindDataInfo, old._blendShapeGroups);
    return true;
}

bool GenericSpecificConverterMapping::createFromV3(GenericSpecificConverterMappingV3& old)
{
    if (!createFromV2(old))
        return false;
    // Replaces the defaults set in convertPointerBasedMapping with the lists read from the file.
    _squashStretchWeightsArray = old._squashStretchWeightsArray;
    _cacheAllowed = old._cacheAllowed;
    return true;
}

bool GenericSpecificConverterMapping::createFromV4(GenericSpecificConverterMappingV4& old)
{
    if (!createFromV3(old))
        return false;
    _bonesSnsScaleModes = old._bonesSnsScaleModes;
    // Only a list shorter than the bone count is padded with 0 here. A longer list is left as
    // read, and after a file load repairArrayLengths cuts it.
    if (_bonesSnsScaleModes.size() < _skeletonDescription->getBoneCount())
        legacyMapping::fitTo(_bonesSnsScaleModes, _skeletonDescription->getBoneCount(), 0);
    return true;
}

// Version 5 already numbers bones by index, so its fields are copied one to one rather than
// converted. A missing skeleton is logged and gives false. An invalid skeleton gives false without
// a message here.
bool GenericSpecificConverterMapping::createFromV5(GenericSpecificConverterMappingV5& old)
{
    finish();
    if (old._skeletonDescription == nullptr)
    {
        MVL_LOG_ERROR("The mapping holds no skeleton description.");
        return false;
    }
    // The copy numbers bones by position: put them at their indices first, which the parts'
    // references name.
    if (!old._skeletonDescription->isSkeletonDescriptionValid(true))
        return false;
    // Sorting changes the source object, which is why `old` is taken by non-const reference.
    old._skeletonDescription->sortBonesByIndex();
    _skeletonDescription = new HierarchicalSkeletonDescription(*old._skeletonDescription);
    _pelvisBoneIndex = old._pelvisBoneIndex;
    _spineBones = old._spineBones;
    _limbBones = old._limbBones;
    _effectorBones = old._effectorBones;
    _spineBoneNames = old._spineBoneNames;
    _limbBoneNames = old._limbBoneNames;
    _effectorBoneNames = old._effectorBoneNames;
    _ikExcludedBones = old._ikExcludedBones;
    _boneConfigurations = old._boneConfigurations;
    _channelMirrorSources = old._channelMirrorSources;
    _effectorMirrorSources = old._effectorMirrorSources;
    _groundHeightArray = old._groundHeightArray;
    _squashStretchWeightsArray = old._squashStretchWeightsArray;
    _cacheAllowed = old._cacheAllowed;
    setUpAxis(old._upAxis);
    setFrontAxis(old._frontAxis);
    legacyMapping::appendBlendShapes(_blindDataInfo, old._blendShapeGroups);
    _bonesSnsScaleModes = old._bonesSnsScaleModes;
    // Unlike the V4 converter, this fits the list in both directions to the bone count.
    legacyMapping::fitTo(_bonesSnsScaleModes, _skeletonDescription->getBoneCount(), 0);
    return true;
}

// The output is cleared with finish() first. Without a skeleton, out._skeletonDescription is not
// assigned by this method, and the scale modes are copied unfitted.
void GenericSpecificConverterMapping::exportToV5(GenericSpecificConverterMappingV5& out) const
{
    out.finish();
    if (_skeletonDescription != nullptr)
        out._skeletonDescription = new HierarchicalSkeletonDescription(*_skeletonDescription);
    out._pelvisBoneIndex = _pelvisBoneIndex;
    out._spineBones = _spineBones;
    out._limbBones = _limbBones;
    out._effectorBones = _effectorBones;
    out._spineBoneNames = _spineBoneNames;
    out._limbBoneNames = _limbBoneNames;
    out._effectorBoneNames = _effectorBoneNames;
    out._ikExcludedBones = _ikExcludedBones;
    out._upAxis = _upAxis;
    out._frontAxis = _frontAxis;
    out._boneConfigurations = _boneConfigurations;
    out._channelMirrorSources = _channelMirrorSources;
    out._effectorMirrorSources = _effectorMirrorSources;
    out._groundHeightArray = _groundHeightArray;
    out._squashStretchWeightsArray = _squashStretchWeightsArray;
    out._cacheAllowed = _cacheAllowed;
    // Blend-shape weights regrouped, groups in the order their names first occur; other kinds of
    // blind data have no place in version 5.
    std::unordered_map<std::string, size_t> groupOf;
    for (const BlindData& data : _blindDataInfo)
    {
        if (data.getTypeUInt() != BlindData::BlendShapeWeight)
            continue;
        // The group name is copied into a std::string through its characters and length to serve
        // as the hash-map key.
        const std::string key(data.getGroupName().c_str(), data.getGroupName().length());
        // A new name is mapped to the index its group is about to take. For example, weights in
        // groups A, B, A give the groups [A, B], with A holding the first and third weight names.
        auto [entry, isNew] = groupOf.try_emplace(key, out._blendShapeGroups.size());
        if (isNew)
            out._blendShapeGroups.emplace_back()._name = data.getGroupName();
        out._blendShapeGroups[entry->second]._weights.push_back(data.getName());
    }
    out._bonesSnsScaleModes = _bonesSnsScaleModes;
    // The exported scale modes get exactly one entry per bone, only when there is a skeleton to
    // count.
    if (_skeletonDescription != nullptr)
        legacyMapping::fitTo(out._bonesSnsScaleModes, _skeletonDescription->getBoneCount(), 0);
}

} // namespace mvl
