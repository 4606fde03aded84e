// File-version classes of geometry: the group of geometry files of an older asset manager.
#pragma once

#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"
#include "mvlCore/system/utils/mvlString.h"

namespace mvl
{

class AssetManagerV3;

/// A named geometry file with the half size of its bounding box.
class MVL_API GeometryAssetV0
{
    MVL_DECLARE_RTTI()
    static void addAttributes();

    GeometryAssetV0() = default;
    GeometryAssetV0(const GeometryAssetV0&) = delete;
    GeometryAssetV0& operator=(const GeometryAssetV0&) = delete;

    /// Back pointer to the manager holding this asset; not owning.
    const AssetManagerV3* _assetManager = nullptr;
    MvlString _name;
    MvlString _filename;
    Vector3 _halfExtents{0.5f, 0.5f, 0.5f};
};

/// The geometry files of an asset manager; owns them.
class MVL_API GeometryGroupV0
{
    MVL_DECLARE_RTTI()
    static void addAttributes();

    GeometryGroupV0() = default;
    explicit GeometryGroupV0(const MvlString& name) : _name(name) {}
    GeometryGroupV0(const GeometryGroupV0&) = delete;
    GeometryGroupV0& operator=(const GeometryGroupV0&) = delete;
    ~GeometryGroupV0();

    MvlString _name;
    Array<GeometryAssetV0*> _assets;
};

} // namespace mvl
