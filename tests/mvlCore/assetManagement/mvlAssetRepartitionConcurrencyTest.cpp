// Repartitions at the same time: two holders used by two threads (as two crowd procedurals in
// one render) give each exactly what it gives alone, and the crowd computed in parallel on the
// job scheduler gives the serial result.
#include "mvlAssetTestSupport.h"
#include "mvlCharacterBuilder.h"
#include "mvlCore/assetManagement/mvlAssetRepartition.h"
#include "mvlCore/assetManagement/mvlAssetRepartitionHolder.h"
#include "mvlCore/mvlCoreC.h"
#include "mvlCore/system/thread/mvlJobScheduler.h"
#include "mvlCore/system/time/mvlProgress.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace
{

using mvl::MorvelCharacter;
using mvl::ShaderAttribute;
using mvltest::CharacterBuilder;

// The variant changes the number of head meshes (3 + variant) and the upper bound of "pattern" (9
// + variant), so the three saved characters differ from one another.
void fillCharacter(CharacterBuilder& b, int variant)
{
    b.skeleton();
    int heads = b.weightedMeshGroup("head", 3 + variant, {1, 2, 3});
    int hats = b.weightedMeshGroup("hat", 2, {1, 1});
    b.main(b.group("body", {mvltest::meshUnit(b.mesh("torso")), mvltest::groupUnit(hats)}));
    b.main(heads);
    b.renderingType("base");
    b.renderingType("bald", 0, {{hats, {0, 1}}});
    b.attribute("hue", ShaderAttribute::Float, "-0.1", "0.1");
    b.attribute("pattern", ShaderAttribute::Integer, "0", std::to_string(9 + variant));
    b.attribute("tint", ShaderAttribute::Vector, "(0,0,0)", "(1,1,1)");
    b.attribute("speed", ShaderAttribute::Float, "0", "2", false, "speed");
}

class AssetRepartitionConcurrencyTest : public mvltest::AssetLibraryTest
{
protected:
    void SetUp() override
    {
        AssetLibraryTest::SetUp();
        // The simulation values are missing on purpose: the warnings go through the log.
        mvl::setLogVerbosity(mvl::Log::Core, mvl::Log::Error);
        for (int variant = 0; variant < 3; ++variant)
        {
            MorvelCharacter c;
            CharacterBuilder b(c);
            fillCharacter(b, variant);
            // Variant 0 is saved with the .mchr extension and the others with .bin, so both
            // extensions go through mvlLoadCharacterFile.
            _files.push_back(path("c" + std::to_string(variant) + (variant ? ".bin" : ".mchr")));
            // A fatal failure in SetUp stops the test before its body runs, so no test runs with
            // fewer than three files.
            ASSERT_EQ(c.saveCharacterFile(_files.back().c_str()), 0);
        }
    }

    /// What one procedural gets: every mesh name and shader value of its entities, as text.
    std::vector<std::string> runProcedural(int seed, int entities)
    {
        std::vector<std::string> out;
        // Each call creates and destroys its own holder, so two threads running it share no
        // holder, only the files they read.
        mvlAssetRepartitionHolder* holder = mvlCreateAssetRepartitionHolder();
        for (const std::string& file : _files)
            mvlLoadCharacterFile(holder, file.c_str());
        mvlSetAssetRepartitionSeed(holder, seed);
        for (int e = 0; e < entities; ++e)
            mvlAddRenderInfo(holder, e % 3, (e / 3) % 2);
        mvlComputeAssetRepartition(holder);
        for (int e = 0; e < entities; ++e)
        {
            for (int i = 0; i < mvlGetMeshAssetCountForEntity(holder, e); ++i)
                out.push_back(mvlGetMeshNameInMeshAssetForEntity(holder, e, i));
            for (const char* name : {"hue", "pattern"})
            {
                float value = 0.0f;
                // The return code is ignored, so a failed read pushes the 0 the value started
                // with. Both runs therefore still record the same text.
                mvlGetShaderDataAttribute(holder, e, name, &value);
                out.push_back(std::to_string(value));
            }
            out.push_back(mvlGetGeometryFileForRenderInfo(holder, e));
        }
        mvlDestroyAssetRepartitionHolder(holder);
        return out;
    }

    std::vector<std::string> _files;
};

TEST_F(AssetRepartitionConcurrencyTest, TwoHoldersOnTwoThreadsGiveWhatEachGivesAlone)
{
    // The reference outputs are computed one after the other, before any thread starts. Three
    // rounds repeat the concurrent pair so that a difference which depends on timing has more
    // chances to show.
    const std::vector<std::string> alone[2] = {runProcedural(1, 600), runProcedural(2, 500)};
    for (int round = 0; round < 3; ++round)
    {
        std::vector<std::string> together[2];
        // Each thread writes only its own element of together, and both joins finish before
        // anything is compared.
        std::thread first([&] { together[0] = runProcedural(1, 600); });
        std::thread second([&] { together[1] = runProcedural(2, 500); });
        first.join();
        second.join();
        EXPECT_EQ(together[0], alone[0]);
        EXPECT_EQ(together[1], alone[1]);
    }
}

TEST_F(AssetRepartitionConcurrencyTest, CrowdOnTheSchedulerGivesTheSerialResult)
{
    MorvelCharacter characters[3];
    mvl::PODArray<MorvelCharacter*> list;
    for (int variant = 0; variant < 3; ++variant)
    {
        CharacterBuilder b(characters[variant]);
        fillCharacter(b, variant);
        list.push_back(&characters[variant]);
    }
    mvl::AssetAssociations assoc;
    for (int e = 0; e < 3000; ++e)
        assoc._entityRenderInfo.push_back(mvl::RenderInfo(e, (e * 7) % 4, (e / 5) % 3 - 1));
    mvl::Array<mvl::AssetOverride> overrides;
    overrides.resize(1);
    overrides[0]._entityIdx = 20;
    // The same override list goes into the serial call and every parallel call, so entity 20 is
    // compared under identical inputs.
    overrides[0]._sourceEntityIdx = 48;

    mvl::RepartitionResult serial;
    // The serial reference is computed without options, so no scheduler and no progress object are
    // used.
    mvl::computeAssetAssociations(serial, assoc, list, overrides);
    for (unsigned workers : {1u, 2u, 4u})
    {
        SCOPED_TRACE(workers);
        mvl::JobScheduler scheduler;
        scheduler.initialize(workers, 4); // fewer slots than groups: some run on this thread
        mvl::SmartPointer<mvl::Progress> progress(new mvl::Progress("repartition"));
        mvl::RepartitionOptions options;
        options._scheduler = &scheduler;
        options._progress = progress.get();
        mvl::RepartitionResult parallel;
        mvl::computeAssetAssociations(parallel, assoc, list, overrides, options);
        // The scheduler is shut down before the results are compared and before it leaves scope at
        // the end of the iteration.
        scheduler.uninitialize();
        EXPECT_TRUE(parallel._offsets == serial._offsets);
        EXPECT_TRUE(parallel._meshes == serial._meshes);
        // The progress object is new for each worker count, so reaching 100 percent shows that one
        // parallel run completes it.
        EXPECT_EQ(progress->getProgressPercentage(), 100u);
    }
}

// Characters whose entities choose once per main group among their own meshes take the walk
// that keeps each group's usage in its chooser: on the scheduler too, the result is the serial
// one.
TEST_F(AssetRepartitionConcurrencyTest, OneChoicePerMainGroupOnTheSchedulerGivesTheSerialResult)
{
    MorvelCharacter characters[4];
    mvl::PODArray<MorvelCharacter*> list;
    for (int variant = 0; variant < 4; ++variant)
    {
        CharacterBuilder b(characters[variant]);
        // Variant v has 2 + 3v hair meshes, which gives 2, 5, 8 and 11. The eleven listed weights
        // match the largest of these.
        int hair = b.weightedMeshGroup("hair", 2 + 3 * variant, {3, 1, 2, 5, 1, 4, 2, 1, 1, 7, 2});
        b.main(b.weightedMeshGroup("coat", 5, {1, 2, 3, 4, 5}));
        b.main(hair);
        b.renderingType("short", -1, {{hair, {1, 0, 4}}});
        list.push_back(&characters[variant]);
    }
    mvl::AssetAssociations assoc;
    for (int e = 0; e < 4000; ++e)
        assoc._entityRenderInfo.push_back(mvl::RenderInfo(e, (e * 7) % 4, (e / 3) % 2 - 1));
    mvl::RepartitionResult serial;
    mvl::computeAssetAssociations(serial, assoc, list, mvl::Array<mvl::AssetOverride>());
    for (unsigned workers : {2u, 4u})
    {
        SCOPED_TRACE(workers);
        mvl::JobScheduler scheduler;
        scheduler.initialize(workers, 16);
        mvl::RepartitionOptions options;
        options._scheduler = &scheduler;
        mvl::RepartitionResult parallel;
        // No progress object is set here, so the scheduler is the only option that differs from
        // the serial call.
        mvl::computeAssetAssociations(parallel, assoc, list, mvl::Array<mvl::AssetOverride>(),
                                      options);
        scheduler.uninitialize();
        EXPECT_TRUE(parallel._offsets == serial._offsets);
        EXPECT_TRUE(parallel._meshes == serial._meshes);
    }
}

} // namespace
