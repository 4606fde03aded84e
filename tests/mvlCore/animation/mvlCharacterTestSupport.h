// Shared by the character tests: an initialised library with a log capture, a scratch folder,
// and characters filled the way tools and older files fill them.
#pragma once

#include "mvlCore/animation/mvlGenericSpecificConverterMappingV4.h"
#include "mvlCore/animation/mvlHierarchicalSkeletonDescriptionV0.h"
#include "mvlCore/animation/mvlMorvelCharacter.h"
#include "mvlCore/animation/mvlMorvelCharacterV0.h"
#include "mvlCore/mvlCoreLifecycle.h"
#include "mvlCore/system/log/mvlLog.h"
#include "mvlCore/system/log/mvlLogger.h"
#include "mvlCore/system/memory/mvlMemoryAllocator.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace characterTest
{

using namespace mvl;

/// Collects the log's messages while it is registered.
struct LogCapture : ILogger
{
    struct Line
    {
        Log::Module module;
        Log::Severity severity;
        std::string message;
        std::string function;
    };
    std::vector<Line> lines;
    void trace(Log::Module module, Log::Severity severity, const char* message, const char*, int,
               const char* function) override
    {
        lines.push_back({module, severity, message, function != nullptr ? function : ""});
    }
    size_t count(const std::string& text) const
    {
        size_t n = 0;
        for (const Line& line : lines)
            n += line.message.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
};

class CharacterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useCoreDefaultAllocator();
        initCore();
        capture = std::make_unique<LogCapture>(); // registers itself; lives until finishCore
        char pattern[] = "/tmp/mvlCharacterTestXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
    }
    void TearDown() override
    {
        capture.reset();
        finishCore();
        std::filesystem::remove_all(directory);
    }
    MvlString path(const char* name) const { return MvlString((directory + "/" + name).c_str()); }

    std::unique_ptr<LogCapture> capture;
    LogCapture& log() { return *capture; }
    std::string directory;
};

/// The indices of a PODArray, for comparisons.
template <typename T> std::vector<T> values(const PODArray<T>& array)
{
    return std::vector<T>(array.begin(), array.end());
}

namespace detail
{

/// `bones` bones in a chain from the root, 0.1 apart.
template <typename Skeleton> void fillChain(Skeleton& skeleton, int bones)
{
    auto* bone = skeleton.addBone("bone0", nullptr, Vector3(0.0f, 0.0f, 1.0f));
    for (int i = 1; i < bones; ++i)
        bone =
            skeleton.addBone(("bone" + std::to_string(i)).c_str(), bone, Vector3(0.0f, 0.0f, 0.1f));
}

} // namespace detail

/// A valid skeleton of `bones` bones in a chain, given to the mapping.
inline void giveSkeleton(GenericSpecificConverterMapping& mapping, int bones)
{
    HierarchicalSkeletonDescription skeleton;
    detail::fillChain(skeleton, bones);
    skeleton.initSortedBones();
    mapping.duplicateHierarchicalSkeletonDescription(skeleton);
}

inline void giveSkeleton(GenericSpecificConverterMappingV5& mapping, int bones)
{
    mapping.finish();
    mapping._skeletonDescription = new HierarchicalSkeletonDescription();
    detail::fillChain(*mapping._skeletonDescription, bones);
    mapping._pelvisBoneIndex = 0;
}

inline void giveSkeleton(GenericSpecificConverterMappingV4& mapping, int bones)
{
    mapping.finish();
    mapping._skeletonDescription = new HierarchicalSkeletonDescriptionV0();
    detail::fillChain(*mapping._skeletonDescription, bones);
    mapping._pelvisBone = mapping._skeletonDescription->_rootBone;
}

/// A character using every kind of record: main groups "heads" and "bodies" (a nested group
/// "hats" shared by both, with an exclusion), mesh assets with shading groups, shader assets and
/// attributes, geometry, rendering types "base" and "child" (inheriting), user data.
inline void fillSample(MorvelCharacter& c)
{
    c._name = "hero";
    // Meshes 0 hatA, 1 hatB, 2 torso, 3 legs.
    for (const char* name : {"hatA", "hatB", "torso", "legs"})
        c._meshAssets.emplace_back(name);
    // Shader assets and attributes, shading groups 0 skinSG (skin; hue) and 1 clothSG (cloth;
    // hue, pattern).
    c._shaderAssets.emplace_back("skin", "darkSkin");
    c._shaderAssets.emplace_back("cloth", "fabric");
    ShaderAttribute hue;
    hue._attributeName = "hue";
    hue.setTypeFromInt(ShaderAttribute::Float);
    hue._maxValue = "0.25";
    ShaderAttribute pattern;
    pattern._attributeName = "pattern";
    pattern.setTypeFromInt(ShaderAttribute::FileName);
    pattern._fileName = "/textures/p.tx";
    c._shaderAttributes.push_back(hue);
    c._shaderAttributes.push_back(pattern);
    ShadingGroup skin("skinSG");
    skin._shaderAssets.push_back(0);
    skin._shaderAttributes.push_back(0);
    ShadingGroup cloth("clothSG");
    cloth._shaderAssets.push_back(1);
    cloth._shaderAttributes.push_back(0);
    cloth._shaderAttributes.push_back(1);
    c._shadingGroups.push_back(skin);
    c._shadingGroups.push_back(cloth);
    c._meshAssets[0]._shadingGroups.push_back(1);
    c._meshAssets[2]._shadingGroups.push_back(0);
    c._meshAssets[2]._shadingGroups.push_back(1);

    // Groups: 0 heads (main), 1 bodies (main), 2 hats (nested, in both), 3 torsos (nested).
    AssetGroup heads("heads");
    heads._children.push_back(AssetUnit(-1, 2));
    heads._children.push_back(AssetUnit(1, -1));
    heads._weights.push_back(30.0f);
    heads._weights.push_back(70.0f);
    AssetGroup bodies("bodies");
    bodies._children.push_back(AssetUnit(-1, 3));
    bodies._children.push_back(AssetUnit(-1, 2));
    bodies._weights.push_back(1.0f);
    bodies._weights.push_back(2.0f);
    AssetGroup hats("hats");
    hats._children.push_back(AssetUnit(0, -1));
    hats._excludedAssets.push_back(AssetUnit(-1, 3));
    AssetGroup torsos("torsos");
    torsos._children.push_back(AssetUnit(2, -1));
    torsos._children.push_back(AssetUnit(3, -1));
    torsos._excludedAssets.push_back(AssetUnit(-1, 2));
    for (const AssetGroup* group : {&heads, &bodies, &hats, &torsos})
        c._allAssetGroups.push_back(*group);
    c._mainAssetGroups.push_back(0);
    c._mainAssetGroups.push_back(1);

    c._geometryAssets.emplace_back("/data/hero/body.abc", Vector3(1.0f, 2.0f, 0.5f));

    RenderingType base("base");
    PODArray<float> headWeights;
    headWeights.push_back(5.0f);
    headWeights.push_back(0.0f);
    base._weightOverrides.emplace_back(0, headWeights);
    RenderingType child("child");
    child._parentRenderingType = 0;
    c._renderingTypes.push_back(base);
    c._renderingTypes.push_back(child);

    c._characterUserData._nodesPositions.push_back(Vector2(1.5f, -2.0f));
    giveSkeleton(c._converterMapping, 3);
}

/// The sample character as version 5 holds it.
inline void fillSample(MorvelCharacterV5& v5)
{
    MorvelCharacter current;
    fillSample(current);
    current.exportToV5(v5);
}

} // namespace characterTest
