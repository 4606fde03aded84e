// File-version geometry classes: registration and ownership.
#include "mvlCore/assetManagement/mvlGeometryGroupV0.h"

#include "mvlCore/assetManagement/mvlAssetManagerV0.h"
#include "mvlCore/system/inspection/mvlAttribute.h"

namespace mvl
{

// Registers GeometryAssetV0 with its type name, identifier and attribute-table function, which
// exposes the asset manager, name, file name and half extents.
MVL_DEFINE_RTTI(GeometryAssetV0, "GeometryAssetV0", "2fc22e3c-0367-49eb-9b67-97959325dbae",
                &GeometryAssetV0::addAttributes)
void GeometryAssetV0::addAttributes()
{
    // clang-format off
    AttributeTable<GeometryAssetV0>()
        .member("assetManager", &GeometryAssetV0::_assetManager)
        .member("name",         &GeometryAssetV0::_name)
        .member("filename",     &GeometryAssetV0::_filename)
        .member("halfExtents",  &GeometryAssetV0::_halfExtents);
    // clang-format on
}

// "assets" is registered as owned, which matches the destructor that deletes each asset.
MVL_DEFINE_RTTI(GeometryGroupV0, "GeometryGroupV0", "e1a63232-85ca-4551-a1e6-5462f8366c50",
                &GeometryGroupV0::addAttributes)
void GeometryGroupV0::addAttributes()
{
    // clang-format off
    AttributeTable<GeometryGroupV0>()
        .member("name",  &GeometryGroupV0::_name)
        .owned ("assets", &GeometryGroupV0::_assets);
    // clang-format on
}

// The group deletes every asset it holds, so an asset must belong to only one group and must not
// be deleted elsewhere.
GeometryGroupV0::~GeometryGroupV0()
{
    for (GeometryAssetV0* asset : _assets)
        delete asset;
}

} // namespace mvl
