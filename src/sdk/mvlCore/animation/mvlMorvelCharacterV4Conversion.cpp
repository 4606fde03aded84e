// Conversion between the version-4 character (an asset manager's pointer graph) and the current
// index-linked records, both ways. Names are looked up through hash maps, so a conversion is
// linear in the size of the character.
#include "mvlCore/animation/mvlMorvelCharacter.h"
#include "mvlCore/animation/mvlMorvelCharacterV0.h"
#include "mvlCore/system/log/mvlLog.h"
#include "mvlCore/system/utils/mvlFileName.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace mvl
{

namespace
{

/// Name → index of the first record of that name, kept in step with an array that only grows.
class NameIndex
{
public:
    // Indexes the records already in the array. emplace keeps the first index for a repeated name:
    // the names "a", "b", "a" give a→0 and b→1.
    template <typename T> NameIndex(const Array<T>& records, MvlString T::*name)
    {
        for (size_t i = 0; i < records.size(); ++i)
            _indices.emplace((records[i].*name).toStdString(), static_cast<int>(i));
    }
    // Returns -1 when the name is absent, which callers test with `< 0` or `>= 0`.
    int find(const MvlString& name) const
    {
        auto found = _indices.find(name.toStdString());
        return found != _indices.end() ? found->second : -1;
    }
    // Called right after a record is appended. If the name is already indexed, the earlier index
    // stays.
    void add(const MvlString& name, int index) { _indices.emplace(name.toStdString(), index); }

private:
    std::unordered_map<std::string, int> _indices;
};

/// Appends `unit` to `units` unless an equal unit is there; `present` remembers what each list
/// holds (keyed by the list's owner and the unit's group index).
void addExclusion(Array<AssetUnit>& units, int owner, int excluded,
                  std::unordered_set<uint64_t>& present)
{
    // Packs the owner into the high 32 bits and the excluded index into the low 32. Owner 3 and
    // excluded 7 give 0x0000000300000007. One set can therefore cover every list in a conversion.
    uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(owner)) << 32) |
                   static_cast<uint32_t>(excluded);
    // insert reports false for a key already present, so a repeated pair adds nothing.
    if (present.insert(key).second)
        units.push_back(AssetUnit(-1, excluded));
}

} // namespace

// The conversion appends to whatever records this object already holds, and the NameIndex objects
// are seeded from them, so existing records of the same name are reused. The passes run in a fixed
// order. Shading groups come first because new meshes look them up by name. Top groups come before
// sub-groups because sub-groups fill the top groups' children. Exclusions and rendering types need
// both maps.
bool MorvelCharacter::createFromV4(MorvelCharacterV4& old)
{
    // The check comes before any change, so false leaves this object untouched.
    if (old._assetManager == nullptr || old._converterMapping == nullptr)
        return false;
    const AssetManagerV3& manager = *old._assetManager;
    _name = manager._name;

    // Shading groups, with shader assets and attributes shared by name.
    NameIndex shadingGroups(_shadingGroups, &ShadingGroup::_name);
    NameIndex shaderAssets(_shaderAssets, &ShaderAsset::_name);
    NameIndex shaderAttributes(_shaderAttributes, &ShaderAttribute::_attributeName);
    Array<ShaderGroupV0*> oldShaderGroups;
    manager.getAllShaderGroups(oldShaderGroups);
    for (const ShaderGroupV0* oldGroup : oldShaderGroups)
    {
        // A shader group whose name is already present, whether from this list or from earlier
        // records, is skipped whole. Its assets and attributes are not merged into the existing
        // group.
        if (shadingGroups.find(oldGroup->_name) >= 0)
            continue;
        int groupIndex = static_cast<int>(_shadingGroups.size());
        _shadingGroups.emplace_back(oldGroup->_name);
        shadingGroups.add(oldGroup->_name, groupIndex);
        PODArray<int> assets;
        for (const ShaderAsset* asset : oldGroup->_shaderAssets)
        {
            if (asset == nullptr)
                continue;
            // Shader assets are shared by name. Two groups that list an asset named "x" both refer
            // to one record.
            int index = shaderAssets.find(asset->_name);
            if (index < 0)
            {
                index = static_cast<int>(_shaderAssets.size());
                _shaderAssets.emplace_back(asset->_name, asset->_category);
                shaderAssets.add(asset->_name, index);
            }
            assets.push_back(index);
        }
        PODArray<int> attributes;
        for (const ShaderAttribute* attribute : oldGroup->_shaderAttributes)
        {
            if (attribute == nullptr)
                continue;
            int index = shaderAttributes.find(attribute->_attributeName);
            if (index < 0)
            {
                index = static_cast<int>(_shaderAttributes.size());
                // An attribute is copied whole, while an asset is rebuilt from its name and
                // category only.
                _shaderAttributes.push_back(*attribute);
                shaderAttributes.add(attribute->_attributeName, index);
            }
            attributes.push_back(index);
        }
        _shadingGroups[static_cast<size_t>(groupIndex)]._shaderAssets = assets;
        _shadingGroups[static_cast<size_t>(groupIndex)]._shaderAttributes = attributes;
    }

    // Top-level groups: one child of weight 50 per entry.
    std::unordered_map<const AssetsGroupV0*, int> topGroups;
    std::unordered_map<std::string, int> topGroupByName; // first group of each name
    for (const AssetsGroupV0* oldGroup : manager._assetGroups)
    {
        // The same group pointer listed twice yields one record. topGroups maps each pointer to
        // its record's index.
        if (oldGroup == nullptr || topGroups.count(oldGroup) != 0)
            continue;
        int index = static_cast<int>(_allAssetGroups.size());
        AssetGroup& group = _allAssetGroups.emplace_back(oldGroup->_name);
        // One child slot and one weight of 50 per entry. The next pass writes each slot's
        // sub-group index at the same position k.
        group._children.resize(oldGroup->_assets.size());
        group._weights.resize(oldGroup->_assets.size());
        for (float& weight : group._weights)
            weight = 50.0f;
        topGroups.emplace(oldGroup, index);
        // emplace keeps the first group of each name. Rendering types resolve their group names
        // through this map only.
        topGroupByName.emplace(oldGroup->_name.toStdString(), index);
        _mainAssetGroups.push_back(index);
    }

    // One sub-group per distinct mesh asset (one for every null entry), holding its meshes.
    NameIndex meshes(_meshAssets, &MeshAsset::_name);
    std::unordered_map<const MeshAssetV0*, int> subGroups;
    Array<ShaderGroupV0*> meshShaders;
    for (const AssetsGroupV0* oldGroup : manager._assetGroups)
    {
        if (oldGroup == nullptr)
            continue;
        // operator[] finds an entry here, because the previous pass inserted every non-null group.
        size_t top = static_cast<size_t>(topGroups[oldGroup]);
        for (size_t k = 0; k < oldGroup->_assets.size(); ++k)
        {
            const MeshAssetV0* oldAsset = oldGroup->_assets[k];
            // Sub-groups are keyed by asset pointer, null included. Every null entry therefore
            // finds the same key and shares one "[empty]" sub-group with no children.
            auto found = subGroups.find(oldAsset);
            int subIndex = 0;
            if (found != subGroups.end())
            {
                subIndex = found->second;
            }
            else
            {
                MvlString name = oldAsset != nullptr ? oldAsset->_name : MvlString("[empty]");
                // A sub-group named like its top group gets a suffix. Group "Hair" with asset
                // "Hair" yields the sub-group "HairAsset".
                if (name == oldGroup->_name)
                    name += "Asset";
                subIndex = static_cast<int>(_allAssetGroups.size());
                _allAssetGroups.emplace_back(name);
                subGroups.emplace(oldAsset, subIndex);
                if (oldAsset != nullptr)
                {
                    Array<AssetUnit> children;
                    for (const MvlString& meshName : oldAsset->_meshNames)
                    {
                        // Meshes are shared by name. Shading groups are looked up only when a mesh
                        // record is first created, so a later asset that lists the same mesh adds
                        // none.
                        int meshIndex = meshes.find(meshName);
                        if (meshIndex < 0)
                        {
                            meshIndex = static_cast<int>(_meshAssets.size());
                            MeshAsset& mesh = _meshAssets.emplace_back(meshName);
                            meshes.add(meshName, meshIndex);
                            manager.findShaderGroups(meshName, meshShaders);
                            for (const ShaderGroupV0* shaderGroup : meshShaders)
                            {
                                // Shading groups are resolved by name. A shader group skipped
                                // earlier for a repeated name therefore maps to the first group of
                                // that name.
                                int shading = shaderGroup != nullptr
                                                  ? shadingGroups.find(shaderGroup->_name)
                                                  : -1;
                                if (shading >= 0)
                                    mesh._shadingGroups.push_back(shading);
                            }
                        }
                        children.push_back(AssetUnit(meshIndex, -1));
                    }
                    _allAssetGroups[static_cast<size_t>(subIndex)]._children = std::move(children);
                }
            }
            // Fills slot k of the top group. A top group listing one asset twice gets the same
            // sub-group in both slots.
            _allAssetGroups[top]._children[k]._assetGroupIdx = subIndex;
        }
    }

    // Exclusions between the sub-groups, both ways, each once, in the order of the groups.
    std::unordered_set<uint64_t> excluded;
    for (const AssetsGroupV0* oldGroup : manager._assetGroups)
    {
        if (oldGroup == nullptr)
            continue;
        for (const MeshAssetV0* oldAsset : oldGroup->_assets)
        {
            if (oldAsset == nullptr)
                continue;
            // operator[] finds an entry here, because every non-null asset in these groups got a
            // sub-group in the previous pass.
            int subIndex = subGroups[oldAsset];
            for (const MeshAssetV0* other : oldAsset->_excludedMeshAssets)
            {
                auto otherSub = subGroups.find(other);
                // An excluded asset that no group lists has no sub-group, so its exclusion is
                // dropped.
                if (other == nullptr || otherSub == subGroups.end())
                    continue;
                // Each exclusion is added both ways. If A excludes B and B excludes A, the pairs
                // (a,b) and (b,a) are each added once, and the set spans both lists.
                addExclusion(_allAssetGroups[static_cast<size_t>(subIndex)]._excludedAssets,
                             subIndex, otherSub->second, excluded);
                addExclusion(_allAssetGroups[static_cast<size_t>(otherSub->second)]._excludedAssets,
                             otherSub->second, subIndex, excluded);
            }
        }
    }

    // Geometry files.
    if (manager._geometryGroup != nullptr)
        for (const GeometryAssetV0* geometry : manager._geometryGroup->_assets)
            if (geometry != nullptr)
                _geometryAssets.emplace_back(geometry->_filename, geometry->_halfExtents);

    // Rendering types, breadth first from the manager's list, each placed once.
    std::vector<const RenderingTypeV1*> placed;
    std::unordered_map<const RenderingTypeV1*, int> typeIndices;
    auto place = [&](const RenderingTypeV1* type)
    {
        // emplace fails for a type already seen, so a type reached both from the list and as a
        // child is placed once. Its index is its position in the placement order.
        if (type != nullptr && typeIndices.emplace(type, static_cast<int>(placed.size())).second)
            placed.push_back(type);
    };
    for (const RenderingTypeV1* type : manager._renderingTypes)
        place(type);
    // placed.size() is re-read on every pass, so appended children are visited in turn, which
    // gives breadth-first order. A cycle ends because each type is placed only once.
    for (size_t i = 0; i < placed.size(); ++i)
        for (const RenderingTypeV1* child : placed[i]->_children)
            place(child);
    // Parent indices are offset by the number of types already present. With two existing types
    // and C placed second after its parent R, C's parent becomes 2.
    size_t firstType = _renderingTypes.size();
    for (const RenderingTypeV1* oldType : placed)
    {
        RenderingType& type = _renderingTypes.emplace_back(oldType->_name);
        auto parent = typeIndices.find(oldType->_parent);
        // A type that is its own parent, or whose parent was never placed, stays a root.
        if (oldType->_parent != oldType && parent != typeIndices.end())
            type._parentRenderingType = static_cast<int>(firstType) + parent->second;
        std::unordered_set<std::string> named;
        for (const AssetWeights& weights : oldType->_assetWeights)
        {
            std::string groupName = weights.first.toStdString();
            named.insert(groupName);
            auto group = topGroupByName.find(groupName);
            if (group == topGroupByName.end())
            {
                MVL_LOG(Log::Legacy, Log::Warning,
                        "Error when importing the Rendering Type '"
                            << oldType->_name << "' from Morvel 4 character file. The group '"
                            << weights.first << "' was not found!");
                continue;
            }
            // The override refers to the first top group of that name.
            type._weightOverrides.emplace_back(group->second, weights.second);
        }
        // Only root types get zero weights for unlisted groups. Child types are left with their
        // own overrides only.
        if (type._parentRenderingType >= 0)
            continue;
        // A root type did not draw from the groups it did not list.
        for (const AssetsGroupV0* oldGroup : manager._assetGroups)
        {
            // Listed groups are matched by name, so every group sharing a listed name is skipped
            // as well.
            if (oldGroup == nullptr || named.count(oldGroup->_name.toStdString()) != 0)
                continue;
            int top = topGroups[oldGroup];
            PODArray<float> zeros;
            // One zero per child. A group with three entries gets {0, 0, 0}.
            zeros.resize(_allAssetGroups[static_cast<size_t>(top)]._children.size());
            for (float& weight : zeros)
                weight = 0.0f;
            type._weightOverrides.emplace_back(top, zeros);
        }
    }

    // The mapping is converted last. The user data is copied whatever the result, and the return
    // value reflects only the mapping.
    bool converted = _converterMapping.createFromV5(*old._converterMapping);
    if (old._characterUserData != nullptr)
        setCharacterUserData(*old._characterUserData);
    return converted;
}

// Every part is newly allocated and stored into `out`, whose destructor deletes the three top
// pointers. Geometry and shaders come first, then the asset groups; the exclusions and rendering
// types depend on the asset groups.
void MorvelCharacter::exportToV4(MorvelCharacterV4& out) const
{
    AssetManagerV3* manager = new AssetManagerV3();
    out._assetManager = manager;
    manager->_name = _name;
    out._converterMapping = new GenericSpecificConverterMappingV5();
    _converterMapping.exportToV5(*out._converterMapping);
    out._characterUserData = new CharacterUserData();
    out._characterUserData->_nodesPositions = _characterUserData._nodesPositions;

    // The geometry group is created even when there are no geometry assets.
    manager->_geometryGroup = new GeometryGroupV0("Geometry Group");
    for (const GeometryAsset& geometry : _geometryAssets)
    {
        GeometryAssetV0* exported = new GeometryAssetV0();
        exported->_assetManager = manager;
        exported->_name = FileName(geometry._filename).filenameNoExt();
        exported->_filename = geometry._filename;
        exported->_halfExtents = geometry._halfExtents;
        manager->_geometryGroup->_assets.push_back(exported);
    }

    // Shader groups of the shading groups that mesh assets use, each made once.
    std::vector<ShaderGroupV0*> shaderGroups(_shadingGroups.size(), nullptr);
    for (const MeshAsset& mesh : _meshAssets)
    {
        for (int index : mesh._shadingGroups)
        {
            // Out-of-range indices are skipped, here and in the loops below.
            if (index < 0 || static_cast<size_t>(index) >= _shadingGroups.size())
                continue;
            ShaderGroupV0*& group = shaderGroups[static_cast<size_t>(index)];
            if (group == nullptr)
            {
                const ShadingGroup& shading = _shadingGroups[static_cast<size_t>(index)];
                group = new ShaderGroupV0(shading._name);
                for (int asset : shading._shaderAssets)
                    if (asset >= 0 && static_cast<size_t>(asset) < _shaderAssets.size())
                        group->_shaderAssets.push_back(
                            new ShaderAsset(_shaderAssets[static_cast<size_t>(asset)]));
                for (int attribute : shading._shaderAttributes)
                    if (attribute >= 0 && static_cast<size_t>(attribute) < _shaderAttributes.size())
                        group->_shaderAttributes.push_back(
                            new ShaderAttribute(_shaderAttributes[static_cast<size_t>(attribute)]));
            }
            // Keyed by mesh name, with one push per reference. A mesh listing a shading group
            // twice gets that group twice.
            manager->_meshesShaders[mesh._name].push_back(group);
        }
    }

    // Asset groups: each nested group and each mesh asset becomes one mesh asset, shared by every
    // group that lists it.
    std::unordered_map<int, MeshAssetV0*> fromGroups;
    std::unordered_map<int, MeshAssetV0*> fromMeshes;
    std::vector<int> recordedGroups;
    PODArray<int> reached;
    for (int mainIndex : _mainAssetGroups)
    {
        if (mainIndex < 0 || static_cast<size_t>(mainIndex) >= _allAssetGroups.size())
            continue;
        const AssetGroup& group = _allAssetGroups[static_cast<size_t>(mainIndex)];
        AssetsGroupV0* exported = new AssetsGroupV0(group._name);
        manager->_assetGroups.push_back(exported);
        for (const AssetUnit& unit : group._children)
        {
            MeshAssetV0* asset = nullptr;
            // A negative index cast to size_t becomes huge, so it also fails the bound test.
            if (unit.isGroup() && static_cast<size_t>(unit._assetGroupIdx) < _allAssetGroups.size())
            {
                auto found = fromGroups.find(unit._assetGroupIdx);
                if (found != fromGroups.end())
                {
                    asset = found->second;
                }
                else
                {
                    const AssetGroup& nested =
                        _allAssetGroups[static_cast<size_t>(unit._assetGroupIdx)];
                    reached.clear();
                    // `reached` is reused across groups, so it is cleared before each fill.
                    nested.getAllMeshAssets(reached, *this);
                    if (!reached.empty())
                    {
                        asset = new MeshAssetV0(nested._name);
                        for (int mesh : reached)
                            asset->_meshNames.push_back(
                                _meshAssets[static_cast<size_t>(mesh)]._name);
                        // Only nested groups that produced an asset are recorded, each once thanks
                        // to the cache, in first-seen order.
                        recordedGroups.push_back(unit._assetGroupIdx);
                    }
                    fromGroups.emplace(unit._assetGroupIdx, asset);
                }
            }
            else if (unit.isMesh() && static_cast<size_t>(unit._meshAssetIdx) < _meshAssets.size())
            {
                // operator[] inserts a null on first use, and that null slot is then filled.
                MeshAssetV0*& shared = fromMeshes[unit._meshAssetIdx];
                if (shared == nullptr)
                {
                    const MvlString& name =
                        _meshAssets[static_cast<size_t>(unit._meshAssetIdx)]._name;
                    shared = new MeshAssetV0(name);
                    shared->_meshNames.push_back(name);
                }
                asset = shared;
            }
            if (asset != nullptr)
                asset->_assetManager = manager;
            // Pushed even when null, so the exported group has one entry per child, unresolved
            // children included.
            exported->_assets.push_back(asset);
        }
    }

    // Exclusions between the exported nested groups, both ways, each once.
    std::unordered_set<uint64_t> linked;
    auto link = [&linked](MeshAssetV0* from, int fromIndex, MeshAssetV0* to, int toIndex)
    {
        // Uses the same packing as addExclusion: the from index in the high 32 bits, the to index
        // in the low 32.
        uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(fromIndex)) << 32) |
                       static_cast<uint32_t>(toIndex);
        if (linked.insert(key).second)
            from->_excludedMeshAssets.push_back(to);
    };
    for (int groupIndex : recordedGroups)
    {
        MeshAssetV0* asset = fromGroups[groupIndex];
        for (const AssetUnit& unit :
             _allAssetGroups[static_cast<size_t>(groupIndex)]._excludedAssets)
        {
            auto other = fromGroups.find(unit._assetGroupIdx);
            // Mesh units are skipped here. So are groups that were not exported and exclusions
            // that resolve to the asset itself.
            if (!unit.isGroup() || other == fromGroups.end() || other->second == nullptr ||
                other->second == asset)
                continue;
            link(asset, groupIndex, other->second, unit._assetGroupIdx);
            link(other->second, unit._assetGroupIdx, asset, groupIndex);
        }
    }

    // Rendering types with inheritance flattened into each.
    PODArray<float> weights;
    // A main group whose computed weights come back empty is left out of that type's list.
    for (size_t typeIndex = 0; typeIndex < _renderingTypes.size(); ++typeIndex)
    {
        RenderingTypeV1* exported = new RenderingTypeV1();
        exported->_name = _renderingTypes[typeIndex]._name;
        exported->_assetManager = manager;
        for (int mainIndex : _mainAssetGroups)
        {
            if (mainIndex < 0 || static_cast<size_t>(mainIndex) >= _allAssetGroups.size())
                continue;
            computeWeights(weights, *this, mainIndex, static_cast<int>(typeIndex));
            if (!weights.empty())
                exported->_assetWeights.emplace_back(
                    _allAssetGroups[static_cast<size_t>(mainIndex)]._name, weights);
        }
        manager->_renderingTypes.push_back(exported);
    }
}

} // namespace mvl
