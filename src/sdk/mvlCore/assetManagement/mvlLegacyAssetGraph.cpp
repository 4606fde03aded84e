// The pointer graph of older asset managers: collection and disposal.
#include "mvlCore/assetManagement/mvlLegacyAssetGraphPrivate.h"

namespace mvl
{
namespace legacyAssets
{

namespace
{

// Works for every manager version that has these four members. The push callback ignores null
// pointers, so a manager whose geometry group is null, or whose lists hold null entries, adds
// nothing for them.
template <typename Manager, typename Push>
void pushManagerMembers(const Manager& manager, const Push& push)
{
    for (AssetsGroupV0* group : manager._assetGroups)
        push(group);
    push(manager._geometryGroup);
    // Each entry's value is a list of shader pointers. Every shader of every entry is pushed, and
    // a shader listed under several entries is still collected only once.
    for (auto entry = manager._meshesShaders.begin(); entry != manager._meshesShaders.end();
         ++entry)
        for (auto* shader : entry->value())
            push(shader);
    for (auto* type : manager._renderingTypes)
        push(type);
}

// Empties the four members that pushManagerMembers follows and deletes nothing, so the manager's
// destructor later finds them empty.
template <typename Manager> void detachManager(Manager& manager)
{
    manager._assetGroups.clear();
    manager._geometryGroup = nullptr;
    manager._meshesShaders.clear();
    manager._renderingTypes.clear();
}

} // namespace

// The object is recorded only the first time it is seen, using one seen-set per kind. A pointer
// reached again, for example through a back pointer to the manager or through a symmetric
// exclusion, is dropped here. This is what ends cycles.
void Graph::visit(Kind kind, void* object)
{
    if (_seen[kind].insert(object).second)
    {
        _objects.push_back({kind, object});
        _pending.push_back({kind, object});
    }
}

// Treats _pending as a stack and drains it, so the collection runs depth first without recursion.
// Each object is expanded exactly once, because visit queues only first sightings.
void Graph::close()
{
    while (!_pending.empty())
    {
        // The entry is copied out before pop_back, because expand pushes onto _pending and a
        // reference to its back element would not survive that.
        Entry entry = _pending.back();
        _pending.pop_back();
        expand(entry);
    }
}

// Each case casts the object back to the type that its kind names, then pushes every pointer the
// object holds. Back pointers are included, so starting from any single asset also collects its
// manager and, through the manager, everything else.
void Graph::expand(const Entry& entry)
{
    auto push = [this](auto* object) { this->push(object); };
    switch (entry.kind)
    {
    case ManagerV0:
        pushManagerMembers(*static_cast<AssetManagerV0*>(entry.object), push);
        break;
    case ManagerV1:
        pushManagerMembers(*static_cast<AssetManagerV1*>(entry.object), push);
        break;
    case ManagerV2:
        pushManagerMembers(*static_cast<AssetManagerV2*>(entry.object), push);
        break;
    case ManagerV3:
        pushManagerMembers(*static_cast<AssetManagerV3*>(entry.object), push);
        break;
    case AssetsGroup:
        pushAll(static_cast<AssetsGroupV0*>(entry.object)->_assets);
        break;
    case MeshAsset:
    {
        const MeshAssetV0* asset = static_cast<MeshAssetV0*>(entry.object);
        // The back pointer is const. push casts constness away so that it can store the pointer,
        // which is then kinded as ManagerV3.
        push(asset->_assetManager);
        // Exclusions are followed so that a mesh asset reached only as an exclusion is collected
        // too.
        pushAll(asset->_excludedMeshAssets);
        break;
    }
    case GeometryGroup:
        pushAll(static_cast<GeometryGroupV0*>(entry.object)->_assets);
        break;
    case GeometryAsset:
        push(static_cast<GeometryAssetV0*>(entry.object)->_assetManager);
        break;
    case ShaderAssetOld:
        pushAll(static_cast<ShaderAssetV0*>(entry.object)->_shaderAttributes);
        break;
    case ShaderGroup:
    {
        const ShaderGroupV0* group = static_cast<ShaderGroupV0*>(entry.object);
        pushAll(group->_shaderAssets);
        pushAll(group->_shaderAttributes);
        break;
    }
    // These kinds hold no pointers that the graph follows.
    case Shader:
    case Attribute:
        break;
    case RenderingTypeOld:
        push(static_cast<RenderingTypeV0*>(entry.object)->_assetManager);
        break;
    case RenderingTypeNew:
    {
        const RenderingTypeV1* type = static_cast<RenderingTypeV1*>(entry.object);
        push(type->_assetManager);
        // Both directions are pushed, so reaching one rendering type collects its whole tree of
        // parents and children.
        push(type->_parent);
        pushAll(type->_children);
        break;
    }
    case KindCount:
        break;
    }
}

// Mirrors expand: every pointer that expand follows is emptied or nulled, and nothing is deleted.
void Graph::detach(const Entry& entry)
{
    switch (entry.kind)
    {
    case ManagerV0:
        detachManager(*static_cast<AssetManagerV0*>(entry.object));
        break;
    case ManagerV1:
        detachManager(*static_cast<AssetManagerV1*>(entry.object));
        break;
    case ManagerV2:
        detachManager(*static_cast<AssetManagerV2*>(entry.object));
        break;
    case ManagerV3:
        detachManager(*static_cast<AssetManagerV3*>(entry.object));
        break;
    case AssetsGroup:
        static_cast<AssetsGroupV0*>(entry.object)->_assets.clear();
        break;
    case MeshAsset:
    {
        MeshAssetV0* asset = static_cast<MeshAssetV0*>(entry.object);
        asset->_assetManager = nullptr;
        // ~MeshAssetV0 walks this list and edits the lists of the assets it names. Once the list
        // is cleared, deleting this asset cannot touch an asset that has already been deleted.
        asset->_excludedMeshAssets.clear();
        break;
    }
    case GeometryGroup:
        static_cast<GeometryGroupV0*>(entry.object)->_assets.clear();
        break;
    case GeometryAsset:
        static_cast<GeometryAssetV0*>(entry.object)->_assetManager = nullptr;
        break;
    case ShaderAssetOld:
        static_cast<ShaderAssetV0*>(entry.object)->_shaderAttributes.clear();
        break;
    case ShaderGroup:
    {
        ShaderGroupV0* group = static_cast<ShaderGroupV0*>(entry.object);
        group->_shaderAssets.clear();
        group->_shaderAttributes.clear();
        break;
    }
    case Shader:
    case Attribute:
        break;
    case RenderingTypeOld:
        static_cast<RenderingTypeV0*>(entry.object)->_assetManager = nullptr;
        break;
    case RenderingTypeNew:
    {
        RenderingTypeV1* type = static_cast<RenderingTypeV1*>(entry.object);
        type->_assetManager = nullptr;
        // ~RenderingTypeV1 edits _parent->_children and each child's _parent. With both links
        // cleared, its destructor touches neither.
        type->_parent = nullptr;
        type->_children.clear();
        break;
    }
    case KindCount:
        break;
    }
}

// Deletes through the concrete type named by the kind, so the right destructor runs. Both callers
// detach every doomed object before calling this.
void Graph::destroy(const Entry& entry)
{
    switch (entry.kind)
    {
    case ManagerV0:
        delete static_cast<AssetManagerV0*>(entry.object);
        break;
    case ManagerV1:
        delete static_cast<AssetManagerV1*>(entry.object);
        break;
    case ManagerV2:
        delete static_cast<AssetManagerV2*>(entry.object);
        break;
    case ManagerV3:
        delete static_cast<AssetManagerV3*>(entry.object);
        break;
    case AssetsGroup:
        delete static_cast<AssetsGroupV0*>(entry.object);
        break;
    case MeshAsset:
        delete static_cast<MeshAssetV0*>(entry.object);
        break;
    case GeometryGroup:
        delete static_cast<GeometryGroupV0*>(entry.object);
        break;
    case GeometryAsset:
        delete static_cast<GeometryAssetV0*>(entry.object);
        break;
    case ShaderAssetOld:
        delete static_cast<ShaderAssetV0*>(entry.object);
        break;
    case ShaderGroup:
        delete static_cast<ShaderGroupV0*>(entry.object);
        break;
    case Shader:
        delete static_cast<ShaderAsset*>(entry.object);
        break;
    case Attribute:
        delete static_cast<ShaderAttribute*>(entry.object);
        break;
    case RenderingTypeOld:
        delete static_cast<RenderingTypeV0*>(entry.object);
        break;
    case RenderingTypeNew:
        delete static_cast<RenderingTypeV1*>(entry.object);
        break;
    case KindCount:
        break;
    }
}

// Runs two full passes: first every object is detached, then every object is deleted. This way no
// destructor can reach an object freed earlier in the loop. `keep` is detached too, so its pointer
// members end empty, but it is not deleted.
void Graph::dispose(const void* keep)
{
    for (const Entry& entry : _objects)
        detach(entry);
    for (const Entry& entry : _objects)
        if (entry.object != keep)
            destroy(entry);
    // Leaves the graph empty. _pending is already empty because add always ends with close.
    _objects.clear();
    for (auto& seen : _seen)
        seen.clear();
}

// An object goes only if survivors has not seen it. For example, a ShaderAsset that both graphs
// reached is neither detached nor deleted, and its pointer members stay as they were.
void Graph::disposeExcept(const Graph& survivors)
{
    // The doomed entries are gathered first, so that they are all detached before any of them is
    // deleted.
    std::vector<Entry> doomed;
    for (const Entry& entry : _objects)
        if (survivors._seen[entry.kind].count(entry.object) == 0)
            doomed.push_back(entry);
    for (const Entry& entry : doomed)
        detach(entry);
    for (const Entry& entry : doomed)
        destroy(entry);
    _objects.clear();
    for (auto& seen : _seen)
        seen.clear();
}

} // namespace legacyAssets
} // namespace mvl
