// Builds characters in memory for the asset-management tests: meshes, groups, rendering types,
// shader attributes, geometry, and a skeleton so that the character can be saved and loaded.
#pragma once

#include "mvlCore/animation/mvlHierarchicalSkeletonDescription.h"
#include "mvlCore/animation/mvlMorvelCharacter.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace mvltest
{

// The first constructor argument is the mesh index and the second the group index; -1 fills the
// slot that is not used, as in groupUnit below.
inline mvl::AssetUnit meshUnit(int index)
{
    return mvl::AssetUnit(index, -1);
}

inline mvl::AssetUnit groupUnit(int index)
{
    return mvl::AssetUnit(-1, index);
}

/// Appends records to a character and returns their indices.
class CharacterBuilder
{
public:
    // Keeps a reference to the character, which every method appends to; the character must
    // outlive the builder.
    explicit CharacterBuilder(mvl::MorvelCharacter& character) : _c(character) {}

    // Exclusions are stored as plain indices, so they may name meshes or groups not yet created.
    int mesh(const std::string& name, std::vector<mvl::AssetUnit> excluded = {})
    {
        mvl::MeshAsset asset(name.c_str());
        for (const mvl::AssetUnit& unit : excluded)
            asset._excludedAssets.push_back(unit);
        _c._meshAssets.push_back(asset);
        return int(_c._meshAssets.size() - 1);
    }
    /// Meshes named prefix0, prefix1, ... ; returns the first index.
    int meshes(const std::string& prefix, int count)
    {
        // Read before appending, so it is the index that prefix0 receives.
        int first = int(_c._meshAssets.size());
        for (int i = 0; i < count; ++i)
            mesh(prefix + std::to_string(i));
        return first;
    }
    // Children, weights and exclusions are copied as given, and their lengths are not compared
    // here. This lets tests build groups with more or fewer weights than children.
    int group(const std::string& name, std::vector<mvl::AssetUnit> children,
              std::vector<float> weights = {}, std::vector<mvl::AssetUnit> excluded = {})
    {
        mvl::AssetGroup group(name.c_str());
        for (const mvl::AssetUnit& unit : children)
            group._children.push_back(unit);
        for (float weight : weights)
            group._weights.push_back(weight);
        for (const mvl::AssetUnit& unit : excluded)
            group._excludedAssets.push_back(unit);
        _c._allAssetGroups.push_back(group);
        return int(_c._allAssetGroups.size() - 1);
    }
    /// A group of `count` new meshes with the given weights (all 1 when empty).
    int weightedMeshGroup(const std::string& name, int count, std::vector<float> weights = {})
    {
        int first = meshes(name + "_mesh", count);
        std::vector<mvl::AssetUnit> children;
        for (int i = 0; i < count; ++i)
            children.push_back(meshUnit(first + i));
        if (weights.empty())
            weights.assign(size_t(count), 1.0f);
        return group(name, children, weights);
    }
    // Stored as a plain index, which may point past the groups.
    void main(int g) { _c._mainAssetGroups.push_back(g); }
    // Each override pairs a group index with its replacement weights. The parent index is stored
    // as given, so it may name this type itself or one built later.
    int renderingType(const std::string& name, int parent = -1,
                      std::vector<std::pair<int, std::vector<float>>> overrides = {})
    {
        mvl::RenderingType type(name.c_str());
        type._parentRenderingType = parent;
        for (const auto& entry : overrides)
        {
            mvl::PODArray<float> weights;
            for (float weight : entry.second)
                weights.push_back(weight);
            type._weightOverrides.push_back(mvl::WeightOverride(entry.first, weights));
        }
        _c._renderingTypes.push_back(type);
        return int(_c._renderingTypes.size() - 1);
    }
    // Minimum and maximum are kept as text; vector ranges are written "(x,y,z)". The shader tests
    // pair random=false with a ppAttr naming the simulation value to read.
    int attribute(const std::string& name, int type, const std::string& minimum,
                  const std::string& maximum, bool random = true, const std::string& ppAttr = "",
                  const std::string& fileName = "")
    {
        mvl::ShaderAttribute attribute;
        attribute._attributeName = name.c_str();
        attribute._attributeType = type;
        attribute._minValue = minimum.c_str();
        attribute._maxValue = maximum.c_str();
        attribute._useRandomValue = random;
        attribute._ppAttr = ppAttr.c_str();
        attribute._fileName = fileName.c_str();
        _c._shaderAttributes.push_back(attribute);
        return int(_c._shaderAttributes.size() - 1);
    }
    /// A skeleton of two bones, which character files need to load.
    void skeleton()
    {
        mvl::HierarchicalSkeletonDescription skeleton;
        skeleton.setName("pair");
        mvl::HierarchicalBone* hips = skeleton.addBone("hips", nullptr);
        skeleton.addBone("spine", hips);
        // Called after both bones are added and before the description is copied into the
        // character.
        skeleton.initSortedBones();
        _c._converterMapping.duplicateHierarchicalSkeletonDescription(skeleton);
    }
    void geometry(const std::string& fileName)
    {
        _c._geometryAssets.push_back(
            mvl::GeometryAsset(fileName.c_str(), mvl::Vector3(0.5f, 1.0f, 0.5f)));
    }

private:
    // A reference member, so the builder cannot be copy-assigned.
    mvl::MorvelCharacter& _c;
};

} // namespace mvltest
