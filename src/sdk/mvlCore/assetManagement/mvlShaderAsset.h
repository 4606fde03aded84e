// Shader assets, shader attributes and the shading groups that combine them.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"
#include "mvlCore/system/utils/mvlString.h"

namespace mvl
{

/// True when `text` is empty or occurs, ignoring case, in `category`.
MVL_API bool categoryMatches(const MvlString& category, const MvlString& text);

/// A shader, named, with a free-text category used to pick a shader by category.
class MVL_API ShaderAsset
{
    MVL_DECLARE_RTTI()
    static void addAttributes();

    ShaderAsset() = default;
    ShaderAsset(const MvlString& name, const MvlString& category) : _name(name), _category(category)
    {
    }

    /// True when text is empty or the category contains it, ignoring case.
    bool hasCategory(const MvlString& text) const { return categoryMatches(_category, text); }

    MvlString _name;
    MvlString _category;
};

/// One per-entity shader value: its type, the range random values are drawn from (text in the
/// type's notation, "(x,y,z)" for vectors), a file name, or the name of a simulation value.
class MVL_API ShaderAttribute
{
    MVL_DECLARE_RTTI()
    static void addAttributes();

    enum Type
    {
        Integer = 0,
        Float = 1,
        FileName = 2,
        Vector = 3
    };

    ShaderAttribute() = default;

    int getTypeAsInt() const { return _attributeType; }
    void setTypeFromInt(int type) { _attributeType = type; }

    MvlString _attributeName;
    /// One of Type; other values are kept as read and give empty shader values.
    int _attributeType = Integer;
    MvlString _minValue{"0"};
    MvlString _maxValue{"0"};
    MvlString _fileName;
    bool _useRandomValue = true;
    MvlString _ppAttr;
};

/// The shaders and shader attributes used together by a mesh: indices into the character's
/// shaderAssets and shaderAttributes.
class MVL_API ShadingGroup
{
    MVL_DECLARE_RTTI()
    static void addAttributes();

    ShadingGroup() = default;
    explicit ShadingGroup(const MvlString& name) : _name(name) {}

    MvlString _name{"shadingGroup"};
    PODArray<int> _shaderAssets;
    PODArray<int> _shaderAttributes;
};

} // namespace mvl
