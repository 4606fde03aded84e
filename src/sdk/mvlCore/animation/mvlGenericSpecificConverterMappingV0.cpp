// GenericSpecificConverterMappingV0: attribute table and clearing.
#include "mvlCore/animation/mvlGenericSpecificConverterMappingV0.h"

namespace mvl
{

// Registers the type under this name and identifier, with addAttributes as the function that
// declares its attributes.
MVL_DEFINE_RTTI(GenericSpecificConverterMappingV0, "GenericSpecificConverterMappingV0",
                "b4c8b3e1-b61d-4656-89ba-916b66667178",
                &GenericSpecificConverterMappingV0::addAttributes)

void GenericSpecificConverterMappingV0::addAttributes()
{
    using M = GenericSpecificConverterMappingV0;
    // The order of the calls below sets the attribute order: the shared skeleton and parts, then
    // the shared body attributes, then the four version-0 name members, then the shared limb
    // arrays.
    AttributeTable<M> table;
    declareSkeletonAndParts(table);
    declareBodyAttributes(table);
    // clang-format off
    table.member("channelNames",            &M::_channelNames)
         .member("effectorNamesStartIndex", &M::_effectorNamesStartIndex)
         .member("effectorNamesCount",      &M::_effectorNamesCount)
         .member("effectorNames",           &M::_effectorNames);
    // clang-format on
    declareLimbArrays(table);
}

void GenericSpecificConverterMappingV0::clearMappingPart()
{
    LegacyMappingFields::clearMappingPart();
    _channelNames.clear();
    _effectorNamesStartIndex.clear();
    _effectorNamesCount.clear();
    _effectorNames.clear();
}

void GenericSpecificConverterMappingV0::finish()
{
    LegacyMappingFields::finish();
    // Leaves the version-0 name lists empty as well as everything the shared finish resets.
    clearMappingPart();
}

} // namespace mvl
