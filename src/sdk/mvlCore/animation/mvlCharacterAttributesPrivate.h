// The attribute table shared by the current character and version 5, which store the same
// records under the same names.
#pragma once

#include "mvlCore/animation/mvlInPlaceReferencePrivate.h"

namespace mvl
{

/// name, mainAssetGroups, allAssetGroups, meshAssets, geometryAssets, shadingGroups,
/// shaderAttributes, shaderAssets, renderingTypes, converterMapping, characterUserData.
template <typename C> void declareCharacterAttributes()
{
    // clang-format off
    AttributeTable<C>()
        .member("name",             &C::_name)
        .member("mainAssetGroups",  &C::_mainAssetGroups)
        .member("allAssetGroups",   &C::_allAssetGroups)
        .member("meshAssets",       &C::_meshAssets)
        .member("geometryAssets",   &C::_geometryAssets)
        .member("shadingGroups",    &C::_shadingGroups)
        .member("shaderAttributes", &C::_shaderAttributes)
        .member("shaderAssets",     &C::_shaderAssets)
        .member("renderingTypes",   &C::_renderingTypes);
    addInPlaceReference("converterMapping",  &C::getConverterMapping,  &C::setConverterMapping,  &C::_converterMapping);
    addInPlaceReference("characterUserData", &C::getCharacterUserData, &C::setCharacterUserData, &C::_characterUserData);
    // clang-format on
}

} // namespace mvl
