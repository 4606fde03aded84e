// GenericSpecificConverterMappingV2: the mapping as version-2 files store it.
#pragma once

#include "mvlCore/animation/mvlBlendShapeGroupV0.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMappingV1.h"
#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"

namespace mvl
{

/// Version 1 followed by the blend-shape groups.
class MVL_API GenericSpecificConverterMappingV2 : public GenericSpecificConverterMappingV1
{
    MVL_DECLARE_RTTI()

public:
    /// The attributes of version 1, then blendShapeGroups.
    static void addAttributes();

    Array<BlendShapeGroupV0> _blendShapeGroups;

    void finish();

protected:
    template <typename O> static void declareVersion2Attributes(AttributeTable<O>& table)
    {
        declareVersion1Attributes(table);
        table.member("blendShapeGroups", &GenericSpecificConverterMappingV2::_blendShapeGroups);
    }
};

} // namespace mvl
