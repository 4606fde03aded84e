// GenericSpecificConverterMappingV2: attribute table and clearing.
#include "mvlCore/animation/mvlGenericSpecificConverterMappingV2.h"

namespace mvl
{

MVL_DEFINE_RTTI(GenericSpecificConverterMappingV2, "GenericSpecificConverterMappingV2",
                "fb2455a6-e43a-4389-a3da-4514d21ced6c",
                &GenericSpecificConverterMappingV2::addAttributes)

void GenericSpecificConverterMappingV2::addAttributes()
{
    AttributeTable<GenericSpecificConverterMappingV2> table;
    // Version 1's attributes in version 1's order, with blendShapeGroups appended last.
    declareVersion2Attributes(table);
}

void GenericSpecificConverterMappingV2::finish()
{
    // Version 1's finish already empties the part name lists; only the groups remain.
    GenericSpecificConverterMappingV1::finish();
    _blendShapeGroups.clear();
}

} // namespace mvl
