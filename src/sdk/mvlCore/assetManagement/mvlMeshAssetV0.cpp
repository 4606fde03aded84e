// File-version asset groups and mesh assets: registration and exclusion bookkeeping.
#include "mvlCore/assetManagement/mvlMeshAssetV0.h"

#include "mvlCore/assetManagement/mvlAssetManagerV0.h"
#include "mvlCore/system/inspection/mvlAttribute.h"

#include <algorithm>

namespace mvl
{

// The assets attribute is a list of pointers that refer to mesh assets; it does not own them.
MVL_DEFINE_RTTI(AssetsGroupV0, "AssetsGroupV0", "8f856350-9829-4a84-8445-4663ddb19794",
                &AssetsGroupV0::addAttributes)
void AssetsGroupV0::addAttributes()
{
    // clang-format off
    AttributeTable<AssetsGroupV0>()
        .member("name",   &AssetsGroupV0::_name)
        .member("assets", &AssetsGroupV0::_assets);
    // clang-format on
}

MVL_DEFINE_RTTI(MeshAssetV0, "MeshAssetV0", "49459a14-825b-40be-b3bb-7a5b93bc47d5",
                &MeshAssetV0::addAttributes)
void MeshAssetV0::addAttributes()
{
    // clang-format off
    AttributeTable<MeshAssetV0>()
        .member("assetManager",       &MeshAssetV0::_assetManager)
        .member("name",               &MeshAssetV0::_name)
        .member("meshNames",          &MeshAssetV0::_meshNames)
        .member("excludedMeshAssets", &MeshAssetV0::_excludedMeshAssets);
    // clang-format on
}

// The list is swapped into a local first, so the member ends empty and the loop walks a list that
// no call inside it can change. Null entries and the asset's own entry are skipped. Graph::detach
// clears the list beforehand, which makes this walk do nothing during disposal.
MeshAssetV0::~MeshAssetV0()
{
    Array<MeshAssetV0*> excluded;
    excluded.swap(_excludedMeshAssets);
    for (MeshAssetV0* other : excluded)
        if (other != nullptr && other != this)
            other->removeExcludedMeshAsset(this);
}

// This is erase-remove. std::remove keeps the other entries in order and returns the new end, and
// erase drops the tail. For example, removing a from [a, b, a, c] leaves [b, c].
void MeshAssetV0::removeExcludedMeshAsset(const MeshAssetV0* asset)
{
    MeshAssetV0** end = std::remove(_excludedMeshAssets.begin(), _excludedMeshAssets.end(), asset);
    _excludedMeshAssets.erase(end, _excludedMeshAssets.end());
}

} // namespace mvl
