// GenericSpecificConverterMappingV1: attribute table and clearing.
#include "mvlCore/animation/mvlGenericSpecificConverterMappingV1.h"

namespace mvl
{

MVL_DEFINE_RTTI(GenericSpecificConverterMappingV1, "GenericSpecificConverterMappingV1",
                "27204a38-1aa4-49de-9ee9-132d8e61acf7",
                &GenericSpecificConverterMappingV1::addAttributes)

void GenericSpecificConverterMappingV1::addAttributes()
{
    // Built by the shared template, so the classes of versions 2 to 4 get the same members in the
    // same order before their own.
    AttributeTable<GenericSpecificConverterMappingV1> table;
    declareVersion1Attributes(table);
}

void GenericSpecificConverterMappingV1::clearMappingPart()
{
    LegacyMappingFields::clearMappingPart();
    _spineBoneNames.clear();
    _limbBoneNames.clear();
    _effectorBoneNames.clear();
}

void GenericSpecificConverterMappingV1::finish()
{
    // The base reset, then the three name lists through clearMappingPart.
    LegacyMappingFields::finish();
    clearMappingPart();
}

} // namespace mvl
