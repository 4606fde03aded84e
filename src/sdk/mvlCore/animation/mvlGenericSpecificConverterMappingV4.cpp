// GenericSpecificConverterMappingV4: attribute table and clearing.
#include "mvlCore/animation/mvlGenericSpecificConverterMappingV4.h"

namespace mvl
{

MVL_DEFINE_RTTI(GenericSpecificConverterMappingV4, "mvl::GenericSpecificConverterMappingV4",
                "7e8776f0-a96c-4113-ba27-908d3bb141c3",
                &GenericSpecificConverterMappingV4::addAttributes)

void GenericSpecificConverterMappingV4::addAttributes()
{
    AttributeTable<GenericSpecificConverterMappingV4> table;
    // Version 3's full list, then the scale modes as the last attribute.
    declareVersion3Attributes(table);
    table.member("bonesSnsScaleModes", &GenericSpecificConverterMappingV4::_bonesSnsScaleModes);
}

void GenericSpecificConverterMappingV4::finish()
{
    // Clears the chain of versions 3, 2 and 1 first, then the scale modes.
    GenericSpecificConverterMappingV3::finish();
    _bonesSnsScaleModes.clear();
}

} // namespace mvl
