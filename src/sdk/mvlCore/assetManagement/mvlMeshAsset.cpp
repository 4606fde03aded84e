// Mesh and geometry assets: registration.
#include "mvlCore/assetManagement/mvlMeshAsset.h"

#include "mvlCore/system/inspection/mvlAttribute.h"

namespace mvl
{

// The strings passed to member are the names under which each field is exposed through the
// attribute table.
MVL_DEFINE_RTTI(MeshAsset, "MeshAsset", "d7967f20-befd-47a5-a818-d614957d0d3b",
                &MeshAsset::addAttributes)
void MeshAsset::addAttributes()
{
    // clang-format off
    AttributeTable<MeshAsset>()
        .member("name",           &MeshAsset::_name)
        .member("shadingGroups",  &MeshAsset::_shadingGroups)
        .member("excludedAssets", &MeshAsset::_excludedAssets);
    // clang-format on
}

// Unlike GeometryAssetV0, this class exposes no name and holds no back pointer to a manager.
MVL_DEFINE_RTTI(GeometryAsset, "GeometryAsset", "89dccfcd-2f66-4204-af67-80f05da6ee68",
                &GeometryAsset::addAttributes)
void GeometryAsset::addAttributes()
{
    // clang-format off
    AttributeTable<GeometryAsset>()
        .member("filename",    &GeometryAsset::_filename)
        .member("halfExtents", &GeometryAsset::_halfExtents);
    // clang-format on
}

} // namespace mvl
