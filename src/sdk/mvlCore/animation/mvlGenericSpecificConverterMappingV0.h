// GenericSpecificConverterMappingV0: the mapping as version-0 files store it.
#pragma once

#include "mvlCore/animation/mvlLegacyMappingFields.h"
#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"
#include "mvlCore/system/utils/mvlString.h"

namespace mvl
{

/// The shared version 0 to 4 members, the limb names ("channelNames") and effector names kept as
/// one list cut by start index and count per limb (not used by the conversion, which computes
/// the effector names).
class MVL_API GenericSpecificConverterMappingV0 : public LegacyMappingFields
{
    MVL_DECLARE_RTTI()

public:
    /// skeletonDescription, pelvisBone, spineBones, limbBones, effectorBones, ikExcludedBones,
    /// upAxis, frontAxis, boneConfigurations, channelNames, effectorNamesStartIndex,
    /// effectorNamesCount, effectorNames, channelMirrorSources, effectorMirrorSources,
    /// groundHeightArray.
    static void addAttributes();

    Array<MvlString> _channelNames;
    PODArray<int> _effectorNamesStartIndex;
    PODArray<int> _effectorNamesCount;
    Array<MvlString> _effectorNames;

    void clearMappingPart();
    void finish();
};

} // namespace mvl
