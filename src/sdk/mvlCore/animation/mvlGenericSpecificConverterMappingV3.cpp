// GenericSpecificConverterMappingV3: attribute table and clearing.
#include "mvlCore/animation/mvlGenericSpecificConverterMappingV3.h"

namespace mvl
{

MVL_DEFINE_RTTI(GenericSpecificConverterMappingV3, "mvl::GenericSpecificConverterMappingV3",
                "305e0d23-9ea6-43a4-84b9-287fd9a27763",
                &GenericSpecificConverterMappingV3::addAttributes)

void GenericSpecificConverterMappingV3::addAttributes()
{
    AttributeTable<GenericSpecificConverterMappingV3> table;
    // Version 2's list, then the two per-bone arrays.
    declareVersion3Attributes(table);
}

void GenericSpecificConverterMappingV3::finish()
{
    // Version 2's finish covers the blend-shape groups and everything before them; the two
    // version-3 arrays follow.
    GenericSpecificConverterMappingV2::finish();
    _squashStretchWeightsArray.clear();
    _cacheAllowed.clear();
}

} // namespace mvl
