// GenericSpecificConverterMappingV3: the mapping as version-3 files store it.
#pragma once

#include "mvlCore/animation/mvlGenericSpecificConverterMappingV2.h"
#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"

namespace mvl
{

/// Version 2 followed by the per-bone squash-and-stretch weights and cache permissions.
class MVL_API GenericSpecificConverterMappingV3 : public GenericSpecificConverterMappingV2
{
    MVL_DECLARE_RTTI()

public:
    /// The attributes of version 2, then squashStretchWeightsArray and cacheAllowed.
    static void addAttributes();

    PODArray<float> _squashStretchWeightsArray;
    PODArray<bool> _cacheAllowed;

    void finish();

protected:
    template <typename O> static void declareVersion3Attributes(AttributeTable<O>& table)
    {
        using M = GenericSpecificConverterMappingV3;
        declareVersion2Attributes(table);
        // clang-format off
        table.member("squashStretchWeightsArray", &M::_squashStretchWeightsArray)
             .member("cacheAllowed",              &M::_cacheAllowed);
        // clang-format on
    }
};

} // namespace mvl
