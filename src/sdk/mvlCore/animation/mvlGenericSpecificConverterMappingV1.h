// GenericSpecificConverterMappingV1: the mapping as version-1 files store it.
#pragma once

#include "mvlCore/animation/mvlLegacyMappingFields.h"
#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"
#include "mvlCore/system/utils/mvlString.h"

namespace mvl
{

/// The shared version 0 to 4 members and the names of the parts. Versions 2 to 4 extend it.
class MVL_API GenericSpecificConverterMappingV1 : public LegacyMappingFields
{
    MVL_DECLARE_RTTI()

public:
    /// skeletonDescription, pelvisBone, spineBones, limbBones, effectorBones, spineBoneNames,
    /// limbBoneNames, effectorBoneNames, ikExcludedBones, upAxis, frontAxis, boneConfigurations,
    /// channelMirrorSources, effectorMirrorSources, groundHeightArray.
    static void addAttributes();

    Array<MvlString> _spineBoneNames;
    Array<MvlString> _limbBoneNames;
    Array<MvlString> _effectorBoneNames;

    void clearMappingPart();
    void finish();

protected:
    /// The attributes above, for the classes of later versions that append to them.
    template <typename O> static void declareVersion1Attributes(AttributeTable<O>& table)
    {
        using M = GenericSpecificConverterMappingV1;
        declareSkeletonAndParts(table);
        // clang-format off
        table.member("spineBoneNames",    &M::_spineBoneNames)
             .member("limbBoneNames",     &M::_limbBoneNames)
             .member("effectorBoneNames", &M::_effectorBoneNames);
        // clang-format on
        declareBodyAttributes(table);
        declareLimbArrays(table);
    }
};

} // namespace mvl
