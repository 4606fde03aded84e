// GenericSpecificConverterMappingV4: the mapping as version-4 files (and version-0 character
// files) store it.
#pragma once

#include "mvlCore/animation/mvlGenericSpecificConverterMappingV3.h"
#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"

namespace mvl
{

/// Version 3 followed by the per-bone squash-and-stretch scale modes.
class MVL_API GenericSpecificConverterMappingV4 : public GenericSpecificConverterMappingV3
{
    MVL_DECLARE_RTTI()

public:
    /// The attributes of version 3, then bonesSnsScaleModes.
    static void addAttributes();

    PODArray<int> _bonesSnsScaleModes;

    void finish();
};

} // namespace mvl
