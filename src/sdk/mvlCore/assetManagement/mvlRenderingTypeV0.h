// File-version rendering types: weights per asset-group name (versions 0 and 1, the latter with
// a parent and children), and the index-based version 2 of version-5 character files.
#pragma once

#include "mvlCore/assetManagement/mvlRenderingType.h"
#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"
#include "mvlCore/system/utils/mvlString.h"

#include <utility>

namespace mvl
{

class AssetManagerV1;
class AssetManagerV3;

/// Weights of the children of one asset group, by group name.
using AssetWeights = std::pair<MvlString, PODArray<float>>;

/// A rendering type of the oldest asset managers.
class MVL_API RenderingTypeV0
{
    MVL_DECLARE_RTTI()
    static void addAttributes();

    RenderingTypeV0() = default;
    RenderingTypeV0(const RenderingTypeV0&) = delete;
    RenderingTypeV0& operator=(const RenderingTypeV0&) = delete;

    MvlString _name;
    Array<AssetWeights> _assetWeights;
    /// Back pointer to a manager; not owning.
    AssetManagerV1* _assetManager = nullptr;
};

/// A rendering type of version-2 and version-3 asset managers, which inherits weights from its
/// parent. The parent and children links are references: the asset manager owns every
/// rendering type, whether it lists it or reaches it as a child.
class MVL_API RenderingTypeV1
{
    MVL_DECLARE_RTTI()
    static void addAttributes();

    RenderingTypeV1() = default;
    RenderingTypeV1(const RenderingTypeV1&) = delete;
    RenderingTypeV1& operator=(const RenderingTypeV1&) = delete;
    /// Leaves the parent's list of children, and the children without parent.
    ~RenderingTypeV1();

    /// Copies the name and the weights; the manager link is left for the caller to set.
    void createFromV0(const RenderingTypeV0& old);
    /// A new copy of `source` (name and weights, no manager link) with copies of its subtree of
    /// children, each linked to its copied parent. A type met again below itself is not copied
    /// a second time. The caller owns every copy made.
    static RenderingTypeV1* duplicateWithChildren(const RenderingTypeV1& source);

    MvlString _name;
    Array<AssetWeights> _assetWeights;
    /// Back pointer to a manager; not owning.
    AssetManagerV3* _assetManager = nullptr;
    RenderingTypeV1* _parent = nullptr;
    Array<RenderingTypeV1*> _children;
};

/// The rendering type of version-5 character files: the current one without parent.
class MVL_API RenderingTypeV2
{
    MVL_DECLARE_RTTI()
    static void addAttributes();

    MvlString _name;
    Array<WeightOverride> _weightOverrides;
};

} // namespace mvl
