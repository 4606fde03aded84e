// Shader assets, attributes and shading groups: registration and category matching.
#include "mvlCore/assetManagement/mvlShaderAsset.h"

#include "mvlCore/system/inspection/mvlAttribute.h"
#include "mvlCore/system/utils/mvlStringOperators.h"

namespace mvl
{

// An empty filter matches every category. Otherwise the check is a case-insensitive substring
// match: the filter "Skin" matches the category "CharacterSKIN", because "characterskin" contains
// "skin".
bool categoryMatches(const MvlString& category, const MvlString& text)
{
    if (text.empty())
        return true;
    // find returns npos when the lowered text does not occur anywhere in the lowered category.
    return toLower(category).find(toLower(text)) != MvlString::npos;
}

// Only the name and the category are exposed as attributes.
MVL_DEFINE_RTTI(ShaderAsset, "ShaderAsset", "4ac6ba03-981d-4aa4-b7a2-4f3eceb00d03",
                &ShaderAsset::addAttributes)
void ShaderAsset::addAttributes()
{
    // clang-format off
    AttributeTable<ShaderAsset>()
        .member("name",     &ShaderAsset::_name)
        .member("category", &ShaderAsset::_category);
    // clang-format on
}

// attributeType is not a direct member attribute. It is read and written as an int through
// getTypeAsInt and setTypeFromInt.
MVL_DEFINE_RTTI(ShaderAttribute, "ShaderAttribute", "3f2d0f23-263f-4773-802e-22aaba7ce462",
                &ShaderAttribute::addAttributes)
void ShaderAttribute::addAttributes()
{
    // clang-format off
    AttributeTable<ShaderAttribute>()
        .member   ("attributeName",  &ShaderAttribute::_attributeName)
        .accessors("attributeType",  &ShaderAttribute::getTypeAsInt, &ShaderAttribute::setTypeFromInt)
        .member   ("minValue",       &ShaderAttribute::_minValue)
        .member   ("maxValue",       &ShaderAttribute::_maxValue)
        .member   ("fileName",       &ShaderAttribute::_fileName)
        .member   ("useRandomValue", &ShaderAttribute::_useRandomValue)
        .member   ("ppAttr",         &ShaderAttribute::_ppAttr);
    // clang-format on
}

// The shader assets and shader attributes of the group are exposed under these names.
MVL_DEFINE_RTTI(ShadingGroup, "ShadingGroup", "6a5593cc-91df-419b-b542-a92009deecf2",
                &ShadingGroup::addAttributes)
void ShadingGroup::addAttributes()
{
    // clang-format off
    AttributeTable<ShadingGroup>()
        .member("name",             &ShadingGroup::_name)
        .member("shaderAssets",     &ShadingGroup::_shaderAssets)
        .member("shaderAttributes", &ShadingGroup::_shaderAttributes);
    // clang-format on
}

} // namespace mvl
