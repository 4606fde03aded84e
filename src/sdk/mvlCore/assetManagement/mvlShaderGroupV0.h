// File-version shader classes: the shader asset of the oldest asset managers (with its own
// attributes) and the shader group that replaced it.
#pragma once

#include "mvlCore/assetManagement/mvlShaderAsset.h"
#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"
#include "mvlCore/system/utils/mvlString.h"

#include <cstddef>

namespace mvl
{

/// A shader with its category and its shader attributes (owned), as asset managers before
/// version 3 list them per mesh name.
class MVL_API ShaderAssetV0
{
    MVL_DECLARE_RTTI()
    static void addAttributes();

    ShaderAssetV0() = default;
    ShaderAssetV0(const ShaderAssetV0&) = delete;
    ShaderAssetV0& operator=(const ShaderAssetV0&) = delete;
    ~ShaderAssetV0();

    MvlString _name;
    MvlString _category;
    Array<ShaderAttribute*> _shaderAttributes;
};

/// Shaders and shader attributes used together (both owned), as version-3 asset managers list
/// them per mesh name.
class MVL_API ShaderGroupV0
{
    MVL_DECLARE_RTTI()
    static void addAttributes();

    ShaderGroupV0() = default;
    explicit ShaderGroupV0(const MvlString& name) : _name(name) {}
    ShaderGroupV0(const ShaderGroupV0&) = delete;
    ShaderGroupV0& operator=(const ShaderGroupV0&) = delete;
    ~ShaderGroupV0();

    /// The first attribute named `name`, or null.
    ShaderAttribute* findShaderAttribute(const MvlString& name) const;
    /// The first shader asset whose category contains `category` ignoring case (the first one
    /// for an empty text), or null.
    ShaderAsset* findShaderAsset(const MvlString& category) const;

    /// Becomes the group of an older shader asset: named after it with "SG" appended, it takes
    /// over the asset's attributes (whose list is emptied) and holds one new ShaderAsset with the
    /// asset's name and category. What the group held before is deleted.
    void createFromV0(ShaderAssetV0& old);
    /// Fills `out` with the name and category of shader asset `index` (left empty when there is
    /// none) and copies of all the group's attributes (appended to out's list).
    void exportToV0(ShaderAssetV0& out, size_t index) const;

    MvlString _name;
    Array<ShaderAsset*> _shaderAssets;
    Array<ShaderAttribute*> _shaderAttributes;
};

} // namespace mvl
