// The large character of the load benchmarks: about 20 MB as an XML file.
#pragma once

#include "mvlCore/animation/mvlMorvelCharacter.h"

#include <string>
#include <vector>

namespace mvlbench
{

using namespace mvl;

/// A character whose XML file is about 20 MB: many meshes in nested weighted groups with
/// exclusions, shading groups, shader assets and attributes, rendering types with overrides.
inline void fillLargeCharacter(mvl::MorvelCharacter& c)
{
    // The counts are sized so that the saved XML is about 20 MB.
    constexpr int kMeshes = 36000;
    constexpr int kNested = 9000;
    constexpr int kMain = 450;
    constexpr int kShading = 400;
    constexpr int kTypes = 40;
    for (int i = 0; i < 300; ++i)
        c._shaderAssets.emplace_back(("shader" + std::to_string(i)).c_str(), "category");
    for (int i = 0; i < 400; ++i)
    {
        ShaderAttribute attribute;
        attribute._attributeName = ("attribute" + std::to_string(i)).c_str();
        attribute.setTypeFromInt(i % 4);
        attribute._maxValue = "(1,1,1)";
        c._shaderAttributes.push_back(attribute);
    }
    for (int i = 0; i < kShading; ++i)
    {
        ShadingGroup& group =
            c._shadingGroups.emplace_back(("shading" + std::to_string(i)).c_str());
        // The modulo keeps every shader asset index below 300 and every attribute index below 400,
        // the counts added above.
        for (int k = 0; k < 3; ++k)
            group._shaderAssets.push_back((i * 7 + k) % 300);
        for (int k = 0; k < 4; ++k)
            group._shaderAttributes.push_back((i * 11 + k) % 400);
    }
    for (int i = 0; i < kMeshes; ++i)
    {
        MeshAsset& mesh = c._meshAssets.emplace_back(("mesh_" + std::to_string(i)).c_str());
        // Each mesh refers to two shading groups, both below kShading; for example, mesh 150
        // refers to 150 and 50.
        mesh._shadingGroups.push_back(i % kShading);
        mesh._shadingGroups.push_back((i * 3) % kShading);
    }
    for (int i = 0; i < kMain; ++i)
        c._mainAssetGroups.push_back(i);
    for (int i = 0; i < kMain; ++i)
    {
        AssetGroup& group = c._allAssetGroups.emplace_back(("main" + std::to_string(i)).c_str());
        for (int k = 0; k < 20; ++k)
        {
            // The nested groups are appended after the kMain main groups, so kMain + n lands on
            // nested group n. The 450 × 20 slots reach at most 8,999, so each nested group has
            // exactly one main parent.
            group._children.push_back(AssetUnit(-1, kMain + (i * 20 + k) % kNested));
            group._weights.push_back(static_cast<float>(k + 1));
        }
    }
    for (int i = 0; i < kNested; ++i)
    {
        AssetGroup& group = c._allAssetGroups.emplace_back(("nested" + std::to_string(i)).c_str());
        for (int k = 0; k < 4; ++k)
        {
            // The 9,000 × 4 slots equal kMeshes, so each mesh sits in exactly one nested group.
            group._children.push_back(AssetUnit((i * 4 + k) % kMeshes, -1));
            group._weights.push_back(0.25f * static_cast<float>(k + 1));
        }
        // Each nested group excludes the next one, wrapping round: nested 8999 excludes nested 0,
        // at index 450.
        group._excludedAssets.push_back(AssetUnit(-1, kMain + (i + 1) % kNested));
    }
    for (int i = 0; i < kTypes; ++i)
    {
        RenderingType& type = c._renderingTypes.emplace_back(("type" + std::to_string(i)).c_str());
        // The parents form a binary tree; for example, type 5 has type 2 as its parent.
        type._parentRenderingType = i == 0 ? -1 : (i - 1) / 2;
        for (int k = 0; k < 20; ++k)
        {
            PODArray<float> weights;
            weights.resize(20);
            for (float& weight : weights)
                weight = static_cast<float>(k);
            // Overrides point at main groups only, since (i + k) % kMain stays below 450.
            type._weightOverrides.emplace_back((i + k) % kMain, weights);
        }
    }
    c._geometryAssets.emplace_back("/data/crowd/large.abc", Vector3(1.0f, 2.0f, 1.0f));
    GenericSpecificConverterMapping& mapping = c._converterMapping;
    HierarchicalSkeletonDescription skeleton;
    std::vector<HierarchicalBone*> bones{skeleton.addBone("bone0", nullptr, Vector3(0, 0, 1))};
    for (int i = 1; i < 200; ++i) // a binary tree
        bones.push_back(skeleton.addBone(("bone" + std::to_string(i)).c_str(),
                                         bones[static_cast<size_t>((i - 1) / 2)],
                                         Vector3(0.0f, 0.0f, 0.1f)));
    // Called after the last bone is added and before the skeleton is copied into the converter
    // mapping.
    skeleton.initSortedBones();
    mapping.duplicateHierarchicalSkeletonDescription(skeleton);
}

} // namespace mvlbench
