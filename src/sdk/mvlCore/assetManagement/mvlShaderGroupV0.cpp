// File-version shader classes: registration, lookups and the conversion between the two.
#include "mvlCore/assetManagement/mvlShaderGroupV0.h"

#include "mvlCore/system/inspection/mvlAttribute.h"

namespace mvl
{

namespace
{

// Deletes every pointer in the array, null entries included (deleting null does nothing), then
// empties it so no dangling pointer stays behind for a destructor or a refill.
template <typename T> void deleteAll(Array<T*>& objects)
{
    for (T* object : objects)
        delete object;
    objects.clear();
}

} // namespace

MVL_DEFINE_RTTI(ShaderAssetV0, "ShaderAssetV0", "1da9adb3-974e-41ee-8f4a-08e3433babca",
                &ShaderAssetV0::addAttributes)
void ShaderAssetV0::addAttributes()
{
    // clang-format off
    AttributeTable<ShaderAssetV0>()
        .member("name",             &ShaderAssetV0::_name)
        .member("category",         &ShaderAssetV0::_category)
        .owned ("shaderAttributes", &ShaderAssetV0::_shaderAttributes);
    // clang-format on
}

// The asset owns its attribute objects; with copying deleted, no other ShaderAssetV0 holds the
// same pointers.
ShaderAssetV0::~ShaderAssetV0()
{
    deleteAll(_shaderAttributes);
}

MVL_DEFINE_RTTI(ShaderGroupV0, "ShaderGroupV0", "6ae67488-1211-48d4-823d-7fdce4650283",
                &ShaderGroupV0::addAttributes)
void ShaderGroupV0::addAttributes()
{
    // clang-format off
    AttributeTable<ShaderGroupV0>()
        .member("name",             &ShaderGroupV0::_name)
        .owned ("shaderAssets",     &ShaderGroupV0::_shaderAssets)
        .owned ("shaderAttributes", &ShaderGroupV0::_shaderAttributes);
    // clang-format on
}

ShaderGroupV0::~ShaderGroupV0()
{
    deleteAll(_shaderAssets);
    deleteAll(_shaderAttributes);
}

// Linear scan that skips null entries and compares names exactly; with duplicate names the
// earliest entry wins.
ShaderAttribute* ShaderGroupV0::findShaderAttribute(const MvlString& name) const
{
    for (ShaderAttribute* attribute : _shaderAttributes)
        if (attribute != nullptr && attribute->_attributeName == name)
            return attribute;
    return nullptr;
}

ShaderAsset* ShaderGroupV0::findShaderAsset(const MvlString& category) const
{
    // Matching goes through ShaderAsset::hasCategory, so an empty text returns the first non-null
    // asset.
    for (ShaderAsset* asset : _shaderAssets)
        if (asset != nullptr && asset->hasCategory(category))
            return asset;
    return nullptr;
}

void ShaderGroupV0::createFromV0(ShaderAssetV0& old)
{
    // Clearing first matters: the swap below hands this list to old, so old ends up with an empty
    // list rather than objects the group still points at.
    deleteAll(_shaderAssets);
    deleteAll(_shaderAttributes);
    _name = old._name;
    // An asset named "hair" gives a group named "hairSG".
    _name += "SG";
    _shaderAttributes.swap(old._shaderAttributes);
    _shaderAssets.push_back(new ShaderAsset(old._name, old._category));
}

void ShaderGroupV0::exportToV0(ShaderAssetV0& out, size_t index) const
{
    // An index past the end, or a null entry, leaves out's name and category with whatever values
    // they already had.
    if (index < _shaderAssets.size() && _shaderAssets[index] != nullptr)
    {
        out._name = _shaderAssets[index]->_name;
        out._category = _shaderAssets[index]->_category;
    }
    // Each copy is a new object owned by out and deleted by its destructor; null attributes are
    // not copied.
    for (const ShaderAttribute* attribute : _shaderAttributes)
        if (attribute != nullptr)
            out._shaderAttributes.push_back(new ShaderAttribute(*attribute));
}

} // namespace mvl
