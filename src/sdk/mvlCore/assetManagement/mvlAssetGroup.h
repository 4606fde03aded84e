// Asset groups of a character: weighted sets of meshes and nested groups, linked by index.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"
#include "mvlCore/system/utils/mvlString.h"

#include <cstdint>

namespace mvl
{

class MorvelCharacter;

/// One child of an asset group: a nested group (assetGroupIdx >= 0, which wins), else a mesh
/// asset (meshAssetIdx >= 0); a unit with both at -1 is empty and ignored. Indices are into the
/// character's allAssetGroups and meshAssets.
class MVL_API AssetUnit
{
    MVL_DECLARE_RTTI()
    static void addAttributes();

    AssetUnit() = default;
    AssetUnit(int meshAssetIdx, int assetGroupIdx)
        : _meshAssetIdx(meshAssetIdx), _assetGroupIdx(assetGroupIdx)
    {
    }

    bool isGroup() const { return _assetGroupIdx >= 0; }
    bool isMesh() const { return _assetGroupIdx < 0 && _meshAssetIdx >= 0; }
    bool operator==(const AssetUnit& other) const
    {
        return _meshAssetIdx == other._meshAssetIdx && _assetGroupIdx == other._assetGroupIdx;
    }

    int _meshAssetIdx = -1;
    int _assetGroupIdx = -1;
};

/// A named group whose children are drawn by weight (one weight per child, same order), and the
/// units excluded for an entity once this group is chosen for it.
class MVL_API AssetGroup
{
    MVL_DECLARE_RTTI()
    static void addAttributes();

    AssetGroup() = default;
    explicit AssetGroup(const MvlString& name) : _name(name) {}

    /// Appends to out (not cleared first) every mesh asset index the group reaches, depth first
    /// in child order, each index once. Nested groups are followed through `allGroups`; a group
    /// met again (a cycle, or one reached twice), group indices outside `allGroups` and mesh
    /// indices not below `meshCount` add nothing.
    void getAllMeshAssets(PODArray<int>& out, const Array<AssetGroup>& allGroups,
                          size_t meshCount = SIZE_MAX) const;
    /// The same over the character's allAssetGroups and meshAssets.
    void getAllMeshAssets(PODArray<int>& out, const MorvelCharacter& character) const;

    /// Removes child i and its weight; later children (and weights) move down one place. An
    /// index at or past the end does nothing.
    void eraseChild(size_t i);

    MvlString _name;
    Array<AssetUnit> _children;
    PODArray<float> _weights;
    Array<AssetUnit> _excludedAssets;
};

} // namespace mvl
