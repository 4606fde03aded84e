// The repartition holder through its C interface, as a renderer procedural calls it: loading,
// entities, queries, and the answers to indices out of range, null handles, failed reloads,
// refreshed characters and cleared entity lists.
#include "mvlCore/assetManagement/mvlAssetRepartitionHolder.h"

#include "mvlAssetTestSupport.h"
#include "mvlCharacterBuilder.h"
#include "mvlCore/mvlCoreC.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using mvl::MorvelCharacter;
using mvl::ShaderAttribute;
using mvltest::CharacterBuilder;

// Each test gets a fresh holder, created here and destroyed in TearDown. "crowd.mchr" has a
// two-mesh head group, two rendering types, three shader attributes and a geometry file.
// "bare.bin" has only an empty main group.
class AssetRepartitionHolderTest : public mvltest::AssetLibraryTest
{
protected:
    void SetUp() override
    {
        AssetLibraryTest::SetUp();
        _crowd =
            saveCharacter("crowd.mchr",
                          [](CharacterBuilder& b)
                          {
                              b.main(b.weightedMeshGroup("head", 2, {1, 1}));
                              b.renderingType("day");
                              b.renderingType("night");
                              b.attribute("gloss", ShaderAttribute::Float, "0.25", "0.25");
                              b.attribute("tint", ShaderAttribute::Vector, "(0,0,0)", "(1,1,1)");
                              b.attribute("seedling", ShaderAttribute::Integer, "0", "1000000");
                              b.geometry("geo/crowd.abc");
                          });
        // Entities of this character get no meshes and no shader attributes, as the checks on
        // entity 4 in the calling-order test show.
        _bare = saveCharacter("bare.bin", [](CharacterBuilder& b) { b.main(b.group("none", {})); });
        _holder = mvlCreateAssetRepartitionHolder();
    }
    void TearDown() override
    {
        mvlDestroyAssetRepartitionHolder(_holder);
        AssetLibraryTest::TearDown();
    }
    // A skeleton is added before fill runs. EXPECT is used rather than ASSERT because gtest's
    // ASSERT macros can only appear in functions returning void.
    template <typename Fill> std::string saveCharacter(const std::string& name, Fill fill)
    {
        MorvelCharacter c;
        CharacterBuilder b(c);
        b.skeleton();
        fill(b);
        std::string file = path(name);
        EXPECT_EQ(c.saveCharacterFile(file.c_str()), 0);
        return file;
    }
    std::vector<std::string> meshNames(int e)
    {
        std::vector<std::string> names;
        for (int i = 0; i < mvlGetMeshAssetCountForEntity(_holder, e); ++i)
        {
            const char* name = mvlGetMeshNameInMeshAssetForEntity(_holder, e, i);
            // A null name is recorded as "(null)", so that a stale mesh index left after a refresh
            // shows up in the comparison instead of breaking it.
            names.push_back(name != nullptr ? name : "(null)");
        }
        return names;
    }
    float shaderValue(int e, const char* name)
    {
        float value = -1.0f;
        // Any return other than 1 is reported as -99, whatever was written to value. The -1
        // starting value is never returned.
        return mvlGetShaderDataAttribute(_holder, e, name, &value) == 1 ? value : -99.0f;
    }

    std::string _crowd, _bare;
    mvlAssetRepartitionHolder* _holder = nullptr;
};

TEST_F(AssetRepartitionHolderTest, AProceduralsCallingOrder)
{
    ASSERT_EQ(mvlLoadCharacterFile(_holder, _crowd.c_str()), 0);
    // Loading returns the new character's index, so crowd is character 0 and bare is character 1.
    ASSERT_EQ(mvlLoadCharacterFile(_holder, _bare.c_str()), 1);
    mvlSetAssetRepartitionSeed(_holder, 12);
    EXPECT_EQ(mvlGetRenderingTypeCount(_holder, 0), 2);
    EXPECT_STREQ(mvlGetRenderingTypeName(_holder, 0, 1), "night");
    for (int e = 0; e < 4; ++e)
        ASSERT_EQ(mvlAddRenderInfo(_holder, 0, e % 2), e);
    ASSERT_EQ(mvlAddRenderInfo(_holder, 1, -1), 4);
    mvlComputeAssetRepartition(_holder);

    // Each rendering type is balanced on its own: day and night both start with mesh 0.
    EXPECT_EQ(meshNames(0), std::vector<std::string>{"head_mesh0"});
    EXPECT_EQ(meshNames(1), std::vector<std::string>{"head_mesh0"});
    // With equal weights {1, 1}, day entities 0 and 2 get mesh 0 and then mesh 1, while night
    // entity 1 starts over at mesh 0.
    EXPECT_EQ(meshNames(2), std::vector<std::string>{"head_mesh1"});
    EXPECT_EQ(meshNames(4), std::vector<std::string>{});
    // This call takes an entity index, and entity 3 belongs to crowd. The next call takes a
    // character index, and character 1 is the bare file.
    EXPECT_STREQ(mvlGetGeometryFileForRenderInfo(_holder, 3), "geo/crowd.abc");
    EXPECT_STREQ(mvlGetGeometryFile(_holder, 1), ""); // no geometry: empty, not null
    EXPECT_EQ(shaderValue(2, "gloss"), 0.25f);
    EXPECT_EQ(shaderValue(2, "tint"), -99.0f); // "(x,y,z)" is not a float
    EXPECT_EQ(shaderValue(2, "unknown"), -99.0f);
    EXPECT_EQ(shaderValue(4, "gloss"), -99.0f); // its character has no such attribute
}

TEST_F(AssetRepartitionHolderTest, LoadingTheSamePathAgainKeepsTheFirstLoad)
{
    ASSERT_EQ(mvlLoadCharacterFile(_holder, _crowd.c_str()), 0);
    writeFile("crowd.mchr", "no longer a character");
    // The same path returns index 0 without rereading the overwritten file: the character still
    // has its two rendering types.
    EXPECT_EQ(mvlLoadCharacterFile(_holder, _crowd.c_str()), 0);
    EXPECT_EQ(mvlGetRenderingTypeCount(_holder, 0), 2);

    mvltest::LogRecorder log;
    std::string missing = path("missing.bin");
    EXPECT_EQ(mvlLoadCharacterFile(_holder, missing.c_str()), -1);
    EXPECT_EQ(
        log.count("Failed to open character file '" + missing + "'. The file does not exist!"), 1u);
    EXPECT_EQ(mvlLoadCharacterFile(_holder, nullptr), -1);
    // Neither failed load added a character, so index 1 does not exist.
    EXPECT_EQ(mvlAddRenderInfo(_holder, 1, -1), -1);
}

TEST_F(AssetRepartitionHolderTest, RenderInfosCheckOnlyTheUpperBoundOfTheRenderingType)
{
    ASSERT_EQ(mvlLoadCharacterFile(_holder, _crowd.c_str()), 0);
    // Negative rendering types are accepted at this point and only replaced during computation.
    // Type 2 is refused because crowd has only two types.
    EXPECT_EQ(mvlAddRenderInfo(_holder, 0, -1), 0);
    EXPECT_EQ(mvlAddRenderInfo(_holder, 0, -7), 1);
    EXPECT_EQ(mvlAddRenderInfo(_holder, 0, 2), -1);
    EXPECT_EQ(mvlAddRenderInfo(_holder, 1, 0), -1);
    EXPECT_EQ(mvlAddRenderInfo(_holder, -1, 0), -1);
    mvltest::LogRecorder log;
    mvlComputeAssetRepartition(_holder);
    EXPECT_EQ(log.count("has an invalid rendering type: '-1'. Using default rendering type."), 1u);
    EXPECT_EQ(log.count("has an invalid rendering type: '-7'. Using default rendering type."), 1u);
    // Both entities fall back to the default rendering type and are balanced together. Entity 0
    // gets mesh 0, so entity 1 gets mesh 1.
    EXPECT_EQ(meshNames(1), std::vector<std::string>{"head_mesh1"});
}

TEST_F(AssetRepartitionHolderTest, EveryCallAnswersOutOfRangeAndNullArguments)
{
    ASSERT_EQ(mvlLoadCharacterFile(_holder, _crowd.c_str()), 0);
    ASSERT_EQ(mvlAddRenderInfo(_holder, 0, 0), 0);
    mvlComputeAssetRepartition(_holder);
    float value = 7.0f;
    // With one character and one entity, index 1 is just past the end, while -1 and 1000000 lie
    // outside on either side.
    for (int bad : {-1, 1, 1000000})
    {
        SCOPED_TRACE(bad);
        EXPECT_EQ(mvlRefreshCharacter(_holder, bad), 0);
        EXPECT_EQ(mvlGetRenderingTypeCount(_holder, bad), 0);
        EXPECT_EQ(mvlGetRenderingTypeName(_holder, bad, 0), nullptr);
        // The rendering type index becomes -1, 2 or 1000001. Each is outside the two types, and 2
        // is the first one past the end.
        EXPECT_EQ(mvlGetRenderingTypeName(_holder, 0, bad + 1 == 0 ? -1 : bad + 1), nullptr);
        EXPECT_EQ(mvlGetMeshAssetCountForEntity(_holder, bad), 0);
        EXPECT_EQ(mvlGetMeshNameInMeshAssetForEntity(_holder, bad, 0), nullptr);
        EXPECT_EQ(mvlGetMeshNameInMeshAssetForEntity(_holder, 0, bad), nullptr);
        EXPECT_EQ(mvlGetGeometryFileForRenderInfo(_holder, bad), nullptr);
        EXPECT_EQ(mvlGetGeometryFile(_holder, bad), nullptr);
        EXPECT_EQ(mvlGetShaderDataAttribute(_holder, bad, "gloss", &value), 0);
    }
    EXPECT_EQ(mvlGetShaderDataAttribute(_holder, 0, nullptr, &value), 0);
    EXPECT_EQ(mvlGetShaderDataAttribute(_holder, 0, "gloss", nullptr), 0);
    // Every failed call above left value untouched, including the out-of-range reads in the loop.
    EXPECT_EQ(value, 7.0f);

    mvlAssetRepartitionHolder* none = nullptr;
    // A null holder is passed to every call. The calls that return something give the same failure
    // answers as an out-of-range index, and the others return nothing to check.
    mvlDestroyAssetRepartitionHolder(none);
    EXPECT_EQ(mvlLoadCharacterFile(none, _crowd.c_str()), -1);
    EXPECT_EQ(mvlRefreshCharacter(none, 0), 0);
    EXPECT_EQ(mvlAddRenderInfo(none, 0, 0), -1);
    mvlClearRenderInfos(none);
    mvlComputeAssetRepartition(none);
    mvlSetAssetRepartitionSeed(none, 3);
    EXPECT_EQ(mvlGetRenderingTypeCount(none, 0), 0);
    EXPECT_EQ(mvlGetRenderingTypeName(none, 0, 0), nullptr);
    EXPECT_EQ(mvlGetMeshAssetCountForEntity(none, 0), 0);
    EXPECT_EQ(mvlGetMeshNameInMeshAssetForEntity(none, 0, 0), nullptr);
    EXPECT_EQ(mvlGetGeometryFileForRenderInfo(none, 0), nullptr);
    EXPECT_EQ(mvlGetGeometryFile(none, 0), nullptr);
    EXPECT_EQ(mvlGetShaderDataAttribute(none, 0, "gloss", &value), 0);
}

TEST_F(AssetRepartitionHolderTest, ClearedEntitiesStartAgainAndQueriesKeepTheLastRepartition)
{
    ASSERT_EQ(mvlLoadCharacterFile(_holder, _crowd.c_str()), 0);
    ASSERT_EQ(mvlLoadCharacterFile(_holder, _bare.c_str()), 1);
    mvlAddRenderInfo(_holder, 0, 0);
    mvlAddRenderInfo(_holder, 0, 0);
    mvlComputeAssetRepartition(_holder);
    float before = shaderValue(1, "seedling");

    mvlClearRenderInfos(_holder);
    // Numbering starts again at 0 after clearing, and the new entity 0 belongs to the bare
    // character.
    EXPECT_EQ(mvlAddRenderInfo(_holder, 1, -1), 0);
    // Until the next computation the mesh and shader queries answer from the last one, with
    // the characters the entities had then; the geometry query follows the new list.
    EXPECT_EQ(meshNames(1), std::vector<std::string>{"head_mesh1"});
    EXPECT_EQ(shaderValue(1, "seedling"), before);
    EXPECT_STREQ(mvlGetGeometryFileForRenderInfo(_holder, 0), "");
    // The geometry query uses the new list: entity 0 is now bare, which gives an empty string, and
    // entity 1 no longer exists, which gives null.
    EXPECT_EQ(mvlGetGeometryFileForRenderInfo(_holder, 1), nullptr);

    // A longer list than before: every entity gets values again, the same a new holder gives.
    for (int e = 1; e < 4; ++e)
        ASSERT_EQ(mvlAddRenderInfo(_holder, 0, 0), e);
    mvlComputeAssetRepartition(_holder);
    EXPECT_EQ(meshNames(0), std::vector<std::string>{});
    // Entities 1 to 3 are day entities on crowd, given mesh 0, mesh 1 and mesh 0 in turn, so
    // entity 3 gets mesh 0.
    EXPECT_EQ(meshNames(3), std::vector<std::string>{"head_mesh0"});
    EXPECT_EQ(shaderValue(0, "seedling"), -99.0f);

    // The fresh holder gets the same load order and list, and neither holder sets a seed. Matching
    // values show that the cleared list left no state behind.
    mvlAssetRepartitionHolder* fresh = mvlCreateAssetRepartitionHolder();
    mvlLoadCharacterFile(fresh, _crowd.c_str());
    mvlLoadCharacterFile(fresh, _bare.c_str());
    mvlAddRenderInfo(fresh, 1, -1);
    for (int e = 1; e < 4; ++e)
        mvlAddRenderInfo(fresh, 0, 0);
    mvlComputeAssetRepartition(fresh);
    for (int e = 1; e < 4; ++e)
    {
        float expected = 0.0f;
        ASSERT_EQ(mvlGetShaderDataAttribute(fresh, e, "seedling", &expected), 1);
        EXPECT_EQ(shaderValue(e, "seedling"), expected) << e;
    }
    mvlDestroyAssetRepartitionHolder(fresh);
}

TEST_F(AssetRepartitionHolderTest, SeedChangesTheValuesAndRepeatedComputationsKeepThem)
{
    ASSERT_EQ(mvlLoadCharacterFile(_holder, _crowd.c_str()), 0);
    mvlAddRenderInfo(_holder, 0, 0);
    mvlComputeAssetRepartition(_holder);
    float first = shaderValue(0, "seedling");
    // Computing again with no change to the seed or the list gives the same value.
    mvlComputeAssetRepartition(_holder);
    EXPECT_EQ(shaderValue(0, "seedling"), first);
    mvlSetAssetRepartitionSeed(_holder, 987654);
    mvlComputeAssetRepartition(_holder);
    EXPECT_NE(shaderValue(0, "seedling"), first);
    mvlSetAssetRepartitionSeed(_holder, 0);
    mvlComputeAssetRepartition(_holder);
    // Seed 0 brings back the value from before any seed was set, so a holder whose seed was never
    // set matches seed 0.
    EXPECT_EQ(shaderValue(0, "seedling"), first);
}

TEST_F(AssetRepartitionHolderTest, RefreshedCharactersAreReadWithinTheirNewArrays)
{
    ASSERT_EQ(mvlLoadCharacterFile(_holder, _crowd.c_str()), 0);
    for (int e = 0; e < 3; ++e)
        mvlAddRenderInfo(_holder, 0, 0);
    mvlComputeAssetRepartition(_holder);
    ASSERT_EQ(meshNames(1), std::vector<std::string>{"head_mesh1"});

    // The new file has one mesh (the stored index 1 is past it) and more shader attributes,
    // in another order.
    saveCharacter("crowd.mchr",
                  [](CharacterBuilder& b)
                  {
                      b.main(b.weightedMeshGroup("solo", 1, {1}));
                      b.renderingType("day");
                      b.attribute("seedling", ShaderAttribute::Integer, "5", "5");
                      b.attribute("extra", ShaderAttribute::Float, "2", "2");
                      b.attribute("gloss", ShaderAttribute::Float, "0.5", "0.5");
                  });
    // Refreshing returns 1 and keeps the character at index 0. The entities are not recomputed
    // until the next call.
    ASSERT_EQ(mvlRefreshCharacter(_holder, 0), 1);
    // Entity 0 had stored mesh index 0, which the new one-mesh group still has.
    EXPECT_EQ(meshNames(0), std::vector<std::string>{"solo_mesh0"});
    EXPECT_EQ(meshNames(1), std::vector<std::string>{"(null)"});
    // Values drawn for the old character are not read through the new one's attributes.
    EXPECT_EQ(shaderValue(0, "gloss"), -99.0f);
    mvlComputeAssetRepartition(_holder);
    EXPECT_EQ(meshNames(1), std::vector<std::string>{"solo_mesh0"});
    // After recomputing, attributes are found by name, whatever their new position: gloss gives
    // 0.5, and extra, which the old file lacked, gives 2.
    EXPECT_EQ(shaderValue(1, "gloss"), 0.5f);
    EXPECT_EQ(shaderValue(2, "extra"), 2.0f);
}

TEST_F(AssetRepartitionHolderTest, AFailedRefreshLeavesTheCharacterOutUntilItLoadsAgain)
{
    ASSERT_EQ(mvlLoadCharacterFile(_holder, _crowd.c_str()), 0);
    ASSERT_EQ(mvlLoadCharacterFile(_holder, _bare.c_str()), 1);
    mvlAddRenderInfo(_holder, 0, 0);
    mvlAddRenderInfo(_holder, 1, -1);
    mvlComputeAssetRepartition(_holder);
    std::remove(_crowd.c_str());

    mvltest::LogRecorder log;
    // The failed refresh returns 0 and removes the character's data. Its rendering types, geometry
    // and new entities are all refused from here on.
    EXPECT_EQ(mvlRefreshCharacter(_holder, 0), 0);
    EXPECT_EQ(mvlGetRenderingTypeCount(_holder, 0), 0);
    EXPECT_EQ(mvlGetGeometryFile(_holder, 0), nullptr);
    EXPECT_EQ(mvlGetGeometryFileForRenderInfo(_holder, 0), nullptr);
    EXPECT_EQ(mvlAddRenderInfo(_holder, 0, 0), -1);
    // The entity keeps its count of one mesh from the last computation, but the name can no longer
    // be read from the removed character.
    EXPECT_EQ(meshNames(0), std::vector<std::string>{"(null)"});
    EXPECT_EQ(shaderValue(0, "gloss"), -99.0f);
    mvlComputeAssetRepartition(_holder); // the entity of the missing character is skipped
    EXPECT_EQ(meshNames(0), std::vector<std::string>{});
    EXPECT_EQ(log.count("The entity '0' has an invalid character index: '0'. Skipping it."), 1u);
    // The missing file is reported as a failed load rather than as the earlier load of the same
    // path.
    EXPECT_EQ(mvlLoadCharacterFile(_holder, _crowd.c_str()), -1);

    saveCharacter("crowd.mchr",
                  [](CharacterBuilder& b)
                  {
                      b.main(b.weightedMeshGroup("head", 2, {1, 1}));
                      b.renderingType("day");
                  });
    EXPECT_EQ(mvlLoadCharacterFile(_holder, _crowd.c_str()), 0); // loaded again in place
    mvlComputeAssetRepartition(_holder);
    // Entity 0's render info survived the failed refresh, so recomputing gives it the first mesh
    // of the reloaded head group.
    EXPECT_EQ(meshNames(0), std::vector<std::string>{"head_mesh0"});
}

} // namespace
