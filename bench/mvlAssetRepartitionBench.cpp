// The repartition against its plain form (the reference loop that recomputes every share for
// every candidate, and the walk with linear searches), measured side by side: the balanced
// choice alone, whole repartitions of 1M and 10M entities on a character of 5 groups x 5
// children and one of a single group of 50 children, 1M entities on a character of nested
// groups with exclusions (the general walk), the crowd on 1 to 8 scheduler workers,
// the shader values of 1M entities x 8 attributes, and the holder's whole path through the C
// interface per entity.
#include "mvlCharacterBuilder.h"
#include "mvlCore/assetManagement/mvlAssetRepartition.h"
#include "mvlCore/assetManagement/mvlCharacterShaderData.h"
#include "mvlCore/mvlCoreC.h"
#include "mvlCore/mvlCoreLifecycle.h"
#include "mvlCore/system/log/mvlLog.h"
#include "mvlCore/system/memory/mvlMemoryAllocator.h"
#include "mvlCore/system/thread/mvlJobScheduler.h"
#include "mvlRepartitionReference.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using mvl::MorvelCharacter;
using mvltest::CharacterBuilder;

/// The library, initialised once for the whole program.
struct Library
{
    Library()
    {
        mvl::useCoreDefaultAllocator();
        mvl::initCore();
        mvl::setLogVerbosity(mvl::Log::Core, mvl::Log::Error);
    }
    ~Library() { mvl::finishCore(); }
};
Library& library()
{
    static Library instance;
    return instance;
}

/// `groups` main groups of `children` meshes each, weights 1 .. children.
std::unique_ptr<MorvelCharacter> makeCharacter(int groups, int children)
{
    library();
    auto c = std::make_unique<MorvelCharacter>();
    CharacterBuilder b(*c);
    for (int g = 0; g < groups; ++g)
    {
        std::vector<float> weights;
        for (int k = 0; k < children; ++k)
            weights.push_back(float(k + 1));
        b.main(b.weightedMeshGroup("g" + std::to_string(g), children, weights));
    }
    return c;
}

// ---- the balanced choice alone ----

// Eight groups chosen in turn, as an entity's walk visits several groups: each call depends on
// the same group's previous call only.
template <int (*Choose)(mvl::PODArray<int>&, const mvl::PODArray<float>&)>
void BM_NextIndex(benchmark::State& state)
{
    const size_t children = size_t(state.range(0));
    mvl::PODArray<float> weights;
    std::mt19937 random(1);
    for (size_t k = 0; k < children; ++k)
        weights.push_back(float(1 + random() % 10));
    std::vector<mvl::PODArray<int>> usage(8);
    for (mvl::PODArray<int>& u : usage)
    {
        u.resize(children);
        for (int& count : u)
            count = 0;
    }
    size_t group = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(Choose(usage[group], weights));
        group = (group + 1) % usage.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_TEMPLATE(BM_NextIndex, &mvlReference::computeNextIndex)
    ->Name("NextIndex/reference")
    ->Arg(5)
    ->Arg(50);
BENCHMARK_TEMPLATE(BM_NextIndex, &mvl::computeNextIndex)
    ->Name("NextIndex/library")
    ->Arg(5)
    ->Arg(50);

// ---- one character, one rendering type: args (entities, groups, children) ----

void BM_RepartitionReference(benchmark::State& state)
{
    auto c = makeCharacter(int(state.range(1)), int(state.range(2)));
    for (auto _ : state)
    {
        auto result = mvlReference::repartition(size_t(state.range(0)), *c, -1, {},
                                                &mvlReference::computeNextIndex);
        benchmark::DoNotOptimize(result.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The plain walk with the library's balanced choice: what the choice alone gains.
void BM_RepartitionReferenceWalkLibraryChoice(benchmark::State& state)
{
    auto c = makeCharacter(int(state.range(1)), int(state.range(2)));
    for (auto _ : state)
    {
        auto result =
            mvlReference::repartition(size_t(state.range(0)), *c, -1, {}, &mvl::computeNextIndex);
        benchmark::DoNotOptimize(result.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RepartitionLibrary(benchmark::State& state)
{
    auto c = makeCharacter(int(state.range(1)), int(state.range(2)));
    mvl::RepartitionResult result;
    for (auto _ : state)
    {
        mvl::computeAssetAssociations(result, size_t(state.range(0)), *c, -1,
                                      mvl::Array<mvl::AssetOverride>());
        benchmark::DoNotOptimize(result._meshes.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void repartitionSizes(benchmark::internal::Benchmark* b)
{
    for (int64_t entities : {1000000, 10000000})
    {
        b->Args({entities, 5, 5});
        b->Args({entities, 1, 50});
    }
    b->Unit(benchmark::kMillisecond)->Iterations(1);
}
BENCHMARK(BM_RepartitionReference)->Apply(repartitionSizes);
BENCHMARK(BM_RepartitionReferenceWalkLibraryChoice)->Apply(repartitionSizes);
BENCHMARK(BM_RepartitionLibrary)->Apply(repartitionSizes)->Iterations(3);

// ---- a character that takes the general walk: arg = entities ----

/// Five main groups; each chooses by weight between two nested weighted groups of five meshes,
/// and the first mesh of every nested group excludes the last mesh of the next main group's.
std::unique_ptr<MorvelCharacter> makeNestedCharacter()
{
    library();
    auto c = std::make_unique<MorvelCharacter>();
    CharacterBuilder b(*c);
    std::vector<int> firstMeshes;
    std::vector<int> nested;
    for (int g = 0; g < 5; ++g)
        for (int n = 0; n < 2; ++n)
        {
            int group = b.weightedMeshGroup("g" + std::to_string(g) + "_" + std::to_string(n), 5,
                                            {1, 2, 3, 4, 5});
            nested.push_back(group);
            firstMeshes.push_back(c->_allAssetGroups[size_t(group)]._children[0]._meshAssetIdx);
        }
    for (size_t i = 0; i < firstMeshes.size(); ++i)
    {
        int excluded = firstMeshes[(i + 2) % firstMeshes.size()] + 4;
        c->_meshAssets[size_t(firstMeshes[i])]._excludedAssets.push_back(
            mvltest::meshUnit(excluded));
    }
    for (int g = 0; g < 5; ++g)
        b.main(b.group("main" + std::to_string(g),
                       {mvltest::groupUnit(nested[size_t(2 * g)]),
                        mvltest::groupUnit(nested[size_t(2 * g + 1)])},
                       {1, 2}));
    return c;
}

void BM_NestedRepartitionReference(benchmark::State& state)
{
    auto c = makeNestedCharacter();
    for (auto _ : state)
    {
        auto result = mvlReference::repartition(size_t(state.range(0)), *c, -1, {},
                                                &mvlReference::computeNextIndex);
        benchmark::DoNotOptimize(result.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NestedRepartitionReference)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_NestedRepartitionLibrary(benchmark::State& state)
{
    auto c = makeNestedCharacter();
    mvl::RepartitionResult result;
    for (auto _ : state)
    {
        mvl::computeAssetAssociations(result, size_t(state.range(0)), *c, -1,
                                      mvl::Array<mvl::AssetOverride>());
        benchmark::DoNotOptimize(result._meshes.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NestedRepartitionLibrary)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- a crowd of 8 characters x 4 rendering types on the scheduler: arg = workers (0: serial) ----

void BM_CrowdOnWorkers(benchmark::State& state)
{
    std::vector<std::unique_ptr<MorvelCharacter>> characters;
    mvl::PODArray<MorvelCharacter*> list;
    for (int i = 0; i < 8; ++i)
    {
        characters.push_back(makeCharacter(5, 5 + i));
        CharacterBuilder b(*characters.back());
        for (int t = 0; t < 4; ++t)
            b.renderingType("t" + std::to_string(t));
        list.push_back(characters.back().get());
    }
    mvl::AssetAssociations assoc;
    const int entities = 2000000;
    assoc._entityRenderInfo.resize(size_t(entities));
    for (int e = 0; e < entities; ++e)
        assoc._entityRenderInfo[size_t(e)] = mvl::RenderInfo(e, e % 8, (e / 8) % 4);
    mvl::JobScheduler scheduler;
    mvl::RepartitionOptions options;
    if (state.range(0) > 0)
    {
        scheduler.initialize(unsigned(state.range(0)), 64);
        options._scheduler = &scheduler;
    }
    mvl::RepartitionResult result;
    for (auto _ : state)
    {
        mvl::computeAssetAssociations(result, assoc, list, mvl::Array<mvl::AssetOverride>(),
                                      options);
        benchmark::DoNotOptimize(result._meshes.data());
    }
    scheduler.uninitialize();
    state.SetItemsProcessed(state.iterations() * entities);
}
BENCHMARK(BM_CrowdOnWorkers)
    ->Arg(0)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---- shader values: 1M entities x 8 attributes ----

void BM_ShaderData(benchmark::State& state)
{
    auto c = makeCharacter(1, 2);
    CharacterBuilder b(*c);
    b.attribute("i0", mvl::ShaderAttribute::Integer, "0", "10");
    b.attribute("i1", mvl::ShaderAttribute::Integer, "-5", "5000");
    b.attribute("f0", mvl::ShaderAttribute::Float, "0", "1");
    b.attribute("f1", mvl::ShaderAttribute::Float, "-3.5", "100");
    b.attribute("f2", mvl::ShaderAttribute::Float, "0.1", "0.2");
    b.attribute("v0", mvl::ShaderAttribute::Vector, "(0,0,0)", "(1,1,1)");
    b.attribute("v1", mvl::ShaderAttribute::Vector, "(-1,-1,-1)", "(1,2,3)");
    b.attribute("tex", mvl::ShaderAttribute::FileName, "0", "0", true, "", "tex/skin.tx");
    mvl::PODArray<MorvelCharacter*> list;
    list.push_back(c.get());
    mvl::AssetAssociations assoc;
    assoc._entityRenderInfo.resize(1000000);
    for (size_t e = 0; e < assoc._entityRenderInfo.size(); ++e)
        assoc._entityRenderInfo[e] = mvl::RenderInfo(int(e), 0, -1);
    for (auto _ : state)
    {
        mvl::ShaderAssetDataContainer data;
        mvl::computeCharacterShaderData(data, assoc, list, 0, nullptr, nullptr, 0, nullptr, nullptr,
                                        mvl::Array<mvl::ShaderOverride>());
        benchmark::DoNotOptimize(data.data());
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_ShaderData)->Unit(benchmark::kMillisecond);

// ---- the holder through the C interface: load, entities, compute, every query ----

void BM_HolderPerEntity(benchmark::State& state)
{
    auto c = makeCharacter(5, 5);
    CharacterBuilder b(*c);
    b.skeleton();
    b.geometry("geo/crowd.abc");
    b.renderingType("day");
    b.attribute("hue", mvl::ShaderAttribute::Float, "0", "1");
    b.attribute("pattern", mvl::ShaderAttribute::Integer, "0", "9");
    char folder[] = "/tmp/mvlHolderBenchXXXXXX";
    std::string file = std::string(mkdtemp(folder)) + "/crowd.bin";
    c->saveCharacterFile(file.c_str());
    const int entities = int(state.range(0));
    for (auto _ : state)
    {
        mvlAssetRepartitionHolder* holder = mvlCreateAssetRepartitionHolder();
        int character = mvlLoadCharacterFile(holder, file.c_str());
        for (int e = 0; e < entities; ++e)
            mvlAddRenderInfo(holder, character, 0);
        mvlComputeAssetRepartition(holder);
        size_t checksum = 0;
        for (int e = 0; e < entities; ++e)
        {
            for (int i = 0; i < mvlGetMeshAssetCountForEntity(holder, e); ++i)
                checksum += size_t(mvlGetMeshNameInMeshAssetForEntity(holder, e, i)[0]);
            checksum += size_t(mvlGetGeometryFileForRenderInfo(holder, e)[0]);
            float value = 0.0f;
            checksum += size_t(mvlGetShaderDataAttribute(holder, e, "hue", &value));
            checksum += size_t(mvlGetShaderDataAttribute(holder, e, "pattern", &value));
        }
        benchmark::DoNotOptimize(checksum);
        mvlDestroyAssetRepartitionHolder(holder);
    }
    std::remove(file.c_str());
    rmdir(folder);
    state.SetItemsProcessed(state.iterations() * entities);
}
BENCHMARK(BM_HolderPerEntity)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
