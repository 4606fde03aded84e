// File-version asset managers: the pointer graph in which character files before version 5
// keep their assets, and the upgrades of older managers to version 3.
#pragma once

#include "mvlCore/animation/mvlBlendShapeGroupV0.h"
#include "mvlCore/assetManagement/mvlGeometryGroupV0.h"
#include "mvlCore/assetManagement/mvlMeshAssetV0.h"
#include "mvlCore/assetManagement/mvlRenderingTypeV0.h"
#include "mvlCore/assetManagement/mvlShaderGroupV0.h"
#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/containers/mvlMap.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"
#include "mvlCore/system/utils/mvlString.h"

namespace mvl
{

/// Ownership in an asset manager's graph (all versions): the manager owns every object it
/// reaches, and deletes each distinct one once. Objects are shared by design: one mesh asset
/// may sit in several groups, one shader group (or version-0 shader asset) may be listed under
/// several mesh names, and a rendering type is listed by the manager and by its parent. The
/// attributes declared owned (asset groups, the geometry group and its assets, rendering types,
/// the shaders and attributes of a shader group) have one holder in a file; the shared
/// references are not declared owned. Objects reached only through a back pointer or an
/// exclusion are part of the graph too, so nothing a file makes is left without an owner.

/// The members every asset manager version has: `Shader` is what meshesShaders lists under a
/// mesh name, `Type` the rendering type class.
template <typename Shader, typename Type> class AssetManagerFields
{
public:
    AssetManagerFields() = default;
    AssetManagerFields(const AssetManagerFields&) = delete;
    AssetManagerFields& operator=(const AssetManagerFields&) = delete;

    MvlString _name;
    Array<AssetsGroupV0*> _assetGroups;
    GeometryGroupV0* _geometryGroup = nullptr;
    MvlMap<MvlString, Array<Shader*>> _meshesShaders;
    Array<Type*> _renderingTypes;
};

/// The asset manager of version-0 character files.
class MVL_API AssetManagerV0 : public AssetManagerFields<ShaderAssetV0, RenderingTypeV0>
{
    MVL_DECLARE_RTTI()
    static void addAttributes();

    /// Deletes every object of the graph once.
    ~AssetManagerV0();

    /// out becomes the distinct shader assets of meshesShaders, in order of first appearance
    /// (mesh names in ascending order, each list in order).
    void getAllShaderAssets(Array<ShaderAssetV0*>& out) const;

    /// Not carried over by the upgrades.
    Array<BlendShapeGroupV0> _blendShapeGroups;
};

/// The asset manager of version-1 and version-2 character files: version 0 without blend-shape
/// groups.
class MVL_API AssetManagerV1 : public AssetManagerFields<ShaderAssetV0, RenderingTypeV0>
{
    MVL_DECLARE_RTTI()
    static void addAttributes();

    ~AssetManagerV1();

    void getAllShaderAssets(Array<ShaderAssetV0*>& out) const;
};

/// The asset manager of version-3 character files: rendering types with parents.
class MVL_API AssetManagerV2 : public AssetManagerFields<ShaderAssetV0, RenderingTypeV1>
{
    MVL_DECLARE_RTTI()
    static void addAttributes();

    ~AssetManagerV2();

    void getAllShaderAssets(Array<ShaderAssetV0*>& out) const;
};

/// The asset manager of version-4 character files (and of every older one once upgraded):
/// shader groups per mesh name.
class MVL_API AssetManagerV3 : public AssetManagerFields<ShaderGroupV0, RenderingTypeV1>
{
    MVL_DECLARE_RTTI()
    static void addAttributes();

    ~AssetManagerV3();

    /// out becomes the shader groups listed under meshName (empty when the name is absent).
    void findShaderGroups(const MvlString& meshName, Array<ShaderGroupV0*>& out) const;
    /// out becomes the distinct shader groups of meshesShaders, in order of first appearance
    /// (mesh names in ascending order, each list in order).
    void getAllShaderGroups(Array<ShaderGroupV0*>& out) const;

    /// Upgrades: this manager (expected new) takes over the older manager's asset groups and
    /// geometry group, pointing their back pointers here, turns each distinct shader asset into
    /// one shader group, and converts the rendering types (copies, from a version-2 manager, with
    /// their links re-pointed to the copies). The source is emptied of what was taken; objects
    /// that only the source's overwritten links reached are deleted.
    void createFromV0(AssetManagerV0& old);
    void createFromV1(AssetManagerV1& old);
    void createFromV2(AssetManagerV2& old);
    /// Fills `out` (expected new) with an independent copy in the version-2 form: each mesh
    /// asset once (shared where this manager shares it), exclusions re-pointed to the copies,
    /// one version-0 shader asset per shader of each listed group, and the rendering types
    /// copied once each with their links re-pointed and no manager link.
    void exportToV2(AssetManagerV2& out) const;
};

} // namespace mvl
