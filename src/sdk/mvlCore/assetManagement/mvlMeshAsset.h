// Mesh assets and geometry assets of a character.
#pragma once

#include "mvlCore/assetManagement/mvlAssetGroup.h"
#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"
#include "mvlCore/system/utils/mvlString.h"

namespace mvl
{

/// One mesh as the renderer procedural receives it by name, the shading groups it uses
/// (indices into the character's shadingGroups), and the units excluded for an entity once this
/// mesh is chosen for it.
class MVL_API MeshAsset
{
    MVL_DECLARE_RTTI()
    static void addAttributes();

    MeshAsset() = default;
    explicit MeshAsset(const MvlString& name) : _name(name) {}

    MvlString _name;
    PODArray<int> _shadingGroups;
    Array<AssetUnit> _excludedAssets;
};

/// A geometry file and the half size of its bounding box.
class MVL_API GeometryAsset
{
    MVL_DECLARE_RTTI()
    static void addAttributes();

    GeometryAsset() = default;
    GeometryAsset(const MvlString& filename, const Vector3& halfExtents)
        : _filename(filename), _halfExtents(halfExtents)
    {
    }

    MvlString _filename;
    Vector3 _halfExtents{0.5f, 0.5f, 0.5f};
};

} // namespace mvl
