// File-version classes of asset groups and mesh assets, as character files before version 5
// store them: groups list mesh assets by pointer, and mesh assets exclude each other.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"
#include "mvlCore/system/utils/mvlString.h"

namespace mvl
{

class AssetManagerV3;
class MeshAssetV0;

/// A named group of mesh assets. The entries are references: a mesh asset may sit in several
/// groups (entries may also be null), and the asset manager owns the mesh assets.
class MVL_API AssetsGroupV0
{
    MVL_DECLARE_RTTI()
    static void addAttributes();

    AssetsGroupV0() = default;
    explicit AssetsGroupV0(const MvlString& name) : _name(name) {}
    AssetsGroupV0(const AssetsGroupV0&) = delete;
    AssetsGroupV0& operator=(const AssetsGroupV0&) = delete;

    MvlString _name;
    Array<MeshAssetV0*> _assets;
};

/// A mesh asset naming several meshes, and the mesh assets it excludes (references, kept
/// symmetric: each excluded asset lists this one too). Owned by the asset manager.
class MVL_API MeshAssetV0
{
    MVL_DECLARE_RTTI()
    static void addAttributes();

    MeshAssetV0() = default;
    explicit MeshAssetV0(const MvlString& name) : _name(name) {}
    MeshAssetV0(const MeshAssetV0&) = delete;
    MeshAssetV0& operator=(const MeshAssetV0&) = delete;
    /// Removes this asset from the exclusion lists of the assets it excludes.
    ~MeshAssetV0();

    /// Removes every occurrence of `asset` from this asset's exclusion list.
    void removeExcludedMeshAsset(const MeshAssetV0* asset);

    /// Back pointer to the manager holding this asset; not owning.
    const AssetManagerV3* _assetManager = nullptr;
    MvlString _name;
    Array<MvlString> _meshNames;
    Array<MeshAssetV0*> _excludedMeshAssets;
};

} // namespace mvl
