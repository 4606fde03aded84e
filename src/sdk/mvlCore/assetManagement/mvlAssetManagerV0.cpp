// File-version asset managers: registration, ownership of the graph, lookups, the upgrades to
// version 3 and the export to version 2.
#include "mvlCore/assetManagement/mvlAssetManagerV0.h"

#include "mvlCore/assetManagement/mvlLegacyAssetGraphPrivate.h"
#include "mvlCore/system/inspection/mvlAttribute.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace mvl
{

namespace
{

/// Deletes every object the manager's graph holds, each once.
template <typename Manager> void disposeGraph(Manager* manager)
{
    // The whole graph is gathered before anything is deleted.
    legacyAssets::Graph graph;
    graph.add(manager);
    graph.dispose(manager);
}

/// The distinct entries of a map of lists, in order of first appearance.
template <typename T> void distinctEntries(const MvlMap<MvlString, Array<T*>>& map, Array<T*>& out)
{
    out.clear();
    // An object listed under several mesh names is reported once, at its first appearance, and
    // null entries are skipped.
    std::unordered_set<const T*> seen;
    for (auto entry = map.begin(); entry != map.end(); ++entry)
        for (T* object : entry->value())
            if (object != nullptr && seen.insert(object).second)
                out.push_back(object);
}

/// Steps 1 to 3 of an upgrade, shared by every source version: the name, the asset groups and
/// the geometry group taken over with their back pointers set to `target`, and each distinct
/// version-0 shader asset turned into one shader group.
template <typename Source> void takeOverAssets(AssetManagerV3& target, Source& old)
{
    target._name = old._name;
    // Swapping rather than copying leaves the groups only in target, and old receives whatever
    // target held before.
    target._assetGroups.swap(old._assetGroups);
    for (AssetsGroupV0* group : target._assetGroups)
        if (group != nullptr)
            for (MeshAssetV0* asset : group->_assets)
                if (asset != nullptr)
                    asset->_assetManager = &target;
    target._geometryGroup = old._geometryGroup;
    // Nulling old's pointer keeps the geometry group reachable from target alone.
    old._geometryGroup = nullptr;
    if (target._geometryGroup != nullptr)
        for (GeometryAssetV0* asset : target._geometryGroup->_assets)
            if (asset != nullptr)
                asset->_assetManager = &target;

    // The map is keyed by the version-0 shader, so a shader listed under several meshes becomes
    // one group shared by all their lists. Example: shader S under meshes "a" and "b" gives one
    // ShaderGroupV0, appended to both lists.
    std::unordered_map<const ShaderAssetV0*, ShaderGroupV0*> groups;
    for (auto entry = old._meshesShaders.begin(); entry != old._meshesShaders.end(); ++entry)
    {
        // operator[] creates the key for every mesh name, so a mesh whose shaders are all null
        // still appears in target with an empty list.
        Array<ShaderGroupV0*>& list = target._meshesShaders[entry->key()];
        for (ShaderAssetV0* shader : entry->value())
        {
            if (shader == nullptr)
                continue;
            ShaderGroupV0*& group = groups[shader];
            if (group == nullptr)
            {
                group = new ShaderGroupV0();
                group->createFromV0(*shader);
            }
            list.push_back(group);
        }
    }
}

/// Rendering types of version 0 become version-1 types linked to `target`.
template <typename Source> void convertRenderingTypesV0(AssetManagerV3& target, const Source& old)
{
    // Null entries are skipped. A type listed twice is converted twice, since nothing here removes
    // duplicates.
    for (const RenderingTypeV0* type : old._renderingTypes)
    {
        if (type == nullptr)
            continue;
        RenderingTypeV1* converted = new RenderingTypeV1();
        converted->createFromV0(*type);
        converted->_assetManager = &target;
        target._renderingTypes.push_back(converted);
    }
}

/// Copies (names and weights) of the listed rendering types and of every type their parent and
/// children links reach, each once, with those links re-pointed to the copies; `out` receives
/// the copies of the listed types, the others are reached through the links.
void copyRenderingTypes(const Array<RenderingTypeV1*>& types, Array<RenderingTypeV1*>& out,
                        AssetManagerV3* manager)
{
    // `copies` maps each source to its copy and doubles as the visited set. `sources` is the
    // worklist, in order of discovery.
    std::unordered_map<const RenderingTypeV1*, RenderingTypeV1*> copies;
    std::vector<const RenderingTypeV1*> sources;
    auto copyOf = [&](const RenderingTypeV1* type)
    {
        if (type == nullptr || copies.count(type) != 0)
            return;
        RenderingTypeV1* copy = new RenderingTypeV1();
        copy->_name = type->_name;
        copy->_assetWeights = type->_assetWeights;
        copy->_assetManager = manager;
        copies.emplace(type, copy);
        sources.push_back(type);
    };
    for (const RenderingTypeV1* type : types)
        copyOf(type);
    // An index loop is used because copyOf appends to `sources` during the walk, which would
    // invalidate a range-for over the vector. Example: types {A}, where A has parent P and child
    // C, makes sources A, P, C, and then P's and C's own links are followed.
    for (size_t i = 0; i < sources.size(); ++i)
    {
        copyOf(sources[i]->_parent);
        for (const RenderingTypeV1* child : sources[i]->_children)
            copyOf(child);
    }
    // A type listed twice yields one copy in out.
    std::unordered_set<const RenderingTypeV1*> listed;
    for (const RenderingTypeV1* type : types)
        if (type != nullptr && listed.insert(type).second)
            out.push_back(copies[type]);
    for (const RenderingTypeV1* type : sources)
    {
        RenderingTypeV1* copy = copies[type];
        // A type that is its own parent gets no parent link set on its copy. A null parent also
        // leaves the copy's link unset.
        if (type->_parent != nullptr && type->_parent != type)
            copy->_parent = copies[type->_parent];
        // Null children, self-links and repeated children are dropped from the copy's list.
        std::unordered_set<const RenderingTypeV1*> children;
        for (const RenderingTypeV1* child : type->_children)
            if (child != nullptr && child != type && children.insert(child).second)
                copy->_children.push_back(copies[child]);
    }
}

/// An upgrade that overwrites the links of the source's objects can leave objects that only
/// those links reached: they are deleted once both managers hold what they keep.
template <typename Source, typename Convert>
void upgrade(AssetManagerV3& target, Source& old, Convert convert)
{
    // `before` records everything old reaches while its links are still intact; `after` must be
    // built once convert has run and must include target, so that objects moved to target survive.
    // disposeExcept then deletes what only the overwritten links held.
    legacyAssets::Graph before;
    before.add(&old);
    convert();
    legacyAssets::Graph after;
    after.add(&old);
    after.add(&target);
    before.disposeExcept(after);
}

} // namespace

// ---- registration ----

namespace
{

/// The attributes every version has, in file order; version 0 adds its blend-shape groups.
template <typename Manager> AttributeTable<Manager> declareFields()
{
    AttributeTable<Manager> table;
    // clang-format off
    table.member("name",           &Manager::_name)
         .owned ("assetGroups",    &Manager::_assetGroups)
         .owned ("geometryGroup",  &Manager::_geometryGroup)
         .member("meshesShaders",  &Manager::_meshesShaders)
         .owned ("renderingTypes", &Manager::_renderingTypes);
    // clang-format on
    return table;
}

} // namespace

MVL_DEFINE_RTTI(AssetManagerV0, "AssetManagerV0", "79fd84b0-91a6-43eb-84bb-7b43cf2fb0fb",
                &AssetManagerV0::addAttributes)
void AssetManagerV0::addAttributes()
{
    // Version 0 appends its blend-shape groups after the shared fields, so they come last in its
    // files.
    declareFields<AssetManagerV0>().member("blendShapeGroups", &AssetManagerV0::_blendShapeGroups);
}

MVL_DEFINE_RTTI(AssetManagerV1, "AssetManagerV1", "9c588ca5-86fa-44fa-b487-64e49142c40e",
                &AssetManagerV1::addAttributes)
void AssetManagerV1::addAttributes()
{
    declareFields<AssetManagerV1>();
}

MVL_DEFINE_RTTI(AssetManagerV2, "AssetManagerV2", "cad33b1e-3fae-4417-ba4f-f52ba9f770d5",
                &AssetManagerV2::addAttributes)
void AssetManagerV2::addAttributes()
{
    declareFields<AssetManagerV2>();
}

MVL_DEFINE_RTTI(AssetManagerV3, "AssetManagerV3", "c907d87c-c176-4e2e-9a99-5ca99ade5e3d",
                &AssetManagerV3::addAttributes)
void AssetManagerV3::addAttributes()
{
    declareFields<AssetManagerV3>();
}

// ---- ownership ----

AssetManagerV0::~AssetManagerV0()
{
    // takeOverAssets swaps out and nulls the fields it moves, so after an upgrade this walk no
    // longer reaches those objects through old's fields.
    disposeGraph(this);
}

AssetManagerV1::~AssetManagerV1()
{
    disposeGraph(this);
}

AssetManagerV2::~AssetManagerV2()
{
    disposeGraph(this);
}

AssetManagerV3::~AssetManagerV3()
{
    disposeGraph(this);
}

// ---- lookups ----

void AssetManagerV0::getAllShaderAssets(Array<ShaderAssetV0*>& out) const
{
    distinctEntries(_meshesShaders, out);
}

void AssetManagerV1::getAllShaderAssets(Array<ShaderAssetV0*>& out) const
{
    distinctEntries(_meshesShaders, out);
}

void AssetManagerV2::getAllShaderAssets(Array<ShaderAssetV0*>& out) const
{
    distinctEntries(_meshesShaders, out);
}

void AssetManagerV3::getAllShaderGroups(Array<ShaderGroupV0*>& out) const
{
    distinctEntries(_meshesShaders, out);
}

void AssetManagerV3::findShaderGroups(const MvlString& meshName, Array<ShaderGroupV0*>& out) const
{
    // out is overwritten either way, not appended to; an unknown mesh name leaves it empty.
    auto entry = _meshesShaders.find(meshName);
    if (entry != _meshesShaders.end())
        out = entry->value();
    else
        out.clear();
}

// ---- upgrades ----

void AssetManagerV3::createFromV0(AssetManagerV0& old)
{
    // The lambda captures by reference, so the conversion runs between upgrade's two graph
    // snapshots.
    upgrade(*this, old,
            [&]
            {
                takeOverAssets(*this, old);
                convertRenderingTypesV0(*this, old);
            });
}

void AssetManagerV3::createFromV1(AssetManagerV1& old)
{
    upgrade(*this, old,
            [&]
            {
                takeOverAssets(*this, old);
                convertRenderingTypesV0(*this, old);
            });
}

void AssetManagerV3::createFromV2(AssetManagerV2& old)
{
    upgrade(*this, old,
            [&]
            {
                takeOverAssets(*this, old);
                // Version-2 rendering types are already RenderingTypeV1, so they are copied with
                // their links rather than converted, and old keeps its originals.
                copyRenderingTypes(old._renderingTypes, _renderingTypes, this);
            });
}

// ---- export ----

void AssetManagerV3::exportToV2(AssetManagerV2& out) const
{
    out._name = _name;

    // A mesh asset that sits in several groups is copied once and shared by every group copy. A
    // null entry stays null in place, so positions within each group are kept.
    std::unordered_map<const MeshAssetV0*, MeshAssetV0*> meshCopies;
    for (const AssetsGroupV0* group : _assetGroups)
    {
        if (group == nullptr)
            continue;
        AssetsGroupV0* groupCopy = new AssetsGroupV0(group->_name);
        for (const MeshAssetV0* asset : group->_assets)
        {
            MeshAssetV0* assetCopy = nullptr;
            if (asset != nullptr)
            {
                MeshAssetV0*& copy = meshCopies[asset];
                if (copy == nullptr)
                {
                    copy = new MeshAssetV0(asset->_name);
                    copy->_meshNames = asset->_meshNames;
                }
                assetCopy = copy;
            }
            groupCopy->_assets.push_back(assetCopy);
        }
        out._assetGroups.push_back(groupCopy);
    }
    // Exclusions are resolved in a second pass because an excluded asset may sit in a later group
    // whose copy did not yet exist. Exclusions of assets in no group are dropped, and repeated
    // ones are listed once.
    for (const auto& [asset, copy] : meshCopies)
    {
        std::unordered_set<const MeshAssetV0*> listed;
        for (const MeshAssetV0* excluded : asset->_excludedMeshAssets)
        {
            auto found = meshCopies.find(excluded);
            if (found != meshCopies.end() && listed.insert(excluded).second)
                copy->_excludedMeshAssets.push_back(found->second);
        }
    }

    // Null geometry assets are dropped here, unlike null mesh assets above, which keep their
    // place.
    if (_geometryGroup != nullptr)
    {
        out._geometryGroup = new GeometryGroupV0(_geometryGroup->_name);
        for (const GeometryAssetV0* asset : _geometryGroup->_assets)
        {
            if (asset == nullptr)
                continue;
            GeometryAssetV0* copy = new GeometryAssetV0();
            copy->_name = asset->_name;
            copy->_filename = asset->_filename;
            copy->_halfExtents = asset->_halfExtents;
            out._geometryGroup->_assets.push_back(copy);
        }
    }

    // Each shader group expands into one new ShaderAssetV0 per entry of its _shaderAssets. A group
    // shared by two meshes is expanded separately for each: a group of 3 under meshes "a" and "b"
    // yields 6 shader assets.
    for (auto entry = _meshesShaders.begin(); entry != _meshesShaders.end(); ++entry)
    {
        Array<ShaderAssetV0*>& list = out._meshesShaders[entry->key()];
        for (const ShaderGroupV0* group : entry->value())
        {
            if (group == nullptr)
                continue;
            for (size_t i = 0; i < group->_shaderAssets.size(); ++i)
            {
                ShaderAssetV0* shader = new ShaderAssetV0();
                group->exportToV0(*shader, i);
                list.push_back(shader);
            }
        }
    }

    // With a null manager, the copied types are linked to no manager.
    copyRenderingTypes(_renderingTypes, out._renderingTypes, nullptr);
}

} // namespace mvl
