// The automatic mapping and ragdoll of a biped and of a many-legged creature, time per call, and
// how the isomorphism search, the whole mapping and the effector search grow with the bone count.
#include "../tests/mvlCore/animation/mvlSkeletonFixtures.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMapping.h"
#include "mvlCore/mvlCoreLifecycle.h"
#include "mvlCore/system/memory/mvlMemoryAllocator.h"

#include <benchmark/benchmark.h>
#include <string>

namespace
{

using mvl::GenericSpecificConverterMapping;
using mvl::HierarchicalSkeletonDescription;

// Sets the default allocator, then initialises the core.
struct Library
{
    Library()
    {
        mvl::useCoreDefaultAllocator();
        mvl::initCore();
    }
};

void ensureLibrary()
{
    // This function-local static is built on the first call only, so every benchmark can call
    // ensureLibrary first and the core is set up once per program.
    static Library library;
}

/// A creature of about `bones` bones: segments carrying pairs of 10-bone legs with three toes
/// (33 bones a segment), every pair a group of isomorphic branches.
void buildCreatureOf(HierarchicalSkeletonDescription& s, int bones)
{
    // The count is divided into 33-bone segments, with at least one. For example, 256 gives 256 /
    // 33 = 7, 8192 gives 248, and anything below 33 gives 1. The bone count that results therefore
    // differs from the requested one.
    mvltest::buildCreature(s, bones / 33 > 0 ? bones / 33 : 1, 10);
}

// Copies the skeleton into the mapping and sets the up axis to +Z and the front axis to +X, before
// any mapping or ragdoll call.
void prepare(GenericSpecificConverterMapping& m, const HierarchicalSkeletonDescription& s)
{
    m.duplicateHierarchicalSkeletonDescription(s);
    m.setUpAxis(mvl::Vector3(0, 0, 1));
    m.setFrontAxis(mvl::Vector3(1, 0, 0));
}

void mappingPerCall(benchmark::State& state, const HierarchicalSkeletonDescription& s)
{
    GenericSpecificConverterMapping m;
    prepare(m, s);
    // The same prepared mapping is recomputed on every iteration, so only computeAutomaticMapping
    // itself is timed.
    for (auto _ : state)
        benchmark::DoNotOptimize(m.computeAutomaticMapping(0.5f, 0.17f));
    state.counters["bones"] = static_cast<double>(s.getBoneCount());
    // Read after the loop, so the count is the limbs found by the last mapping call.
    state.counters["limbs"] = static_cast<double>(m.getLimbBones().size());
    // The complexity fit uses the real bone count rather than the benchmark argument, because
    // buildCreatureOf rounds to whole segments.
    state.SetComplexityN(static_cast<int64_t>(s.getBoneCount()));
}

void ragdollPerCall(benchmark::State& state, const HierarchicalSkeletonDescription& s)
{
    GenericSpecificConverterMapping m;
    prepare(m, s);
    // The mapping is computed once, untimed, so the loop times autoConfigureRagdoll alone on a
    // skeleton that already has its limbs.
    m.computeAutomaticMapping(0.5f, 0.17f);
    for (auto _ : state)
        benchmark::DoNotOptimize(m.autoConfigureRagdoll(true));
    state.counters["bones"] = static_cast<double>(s.getBoneCount());
}

// ---- time per call ----

void BM_AutomaticMappingBiped(benchmark::State& state)
{
    ensureLibrary();
    HierarchicalSkeletonDescription s;
    mvltest::buildFullBiped(s);
    mappingPerCall(state, s);
}
BENCHMARK(BM_AutomaticMappingBiped)->Unit(benchmark::kMicrosecond);

void BM_AutomaticRagdollBiped(benchmark::State& state)
{
    ensureLibrary();
    HierarchicalSkeletonDescription s;
    mvltest::buildFullBiped(s);
    ragdollPerCall(state, s);
}
BENCHMARK(BM_AutomaticRagdollBiped)->Unit(benchmark::kMicrosecond);

void BM_AutomaticMappingCreature2000(benchmark::State& state)
{
    ensureLibrary();
    HierarchicalSkeletonDescription s;
    mvltest::buildCreature(s, 60, 10); // 1,988 bones, 60 pairs of legs
    mappingPerCall(state, s);
}
BENCHMARK(BM_AutomaticMappingCreature2000)->Unit(benchmark::kMicrosecond);

void BM_AutomaticRagdollCreature2000(benchmark::State& state)
{
    ensureLibrary();
    HierarchicalSkeletonDescription s;
    mvltest::buildCreature(s, 60, 10);
    ragdollPerCall(state, s);
}
BENCHMARK(BM_AutomaticRagdollCreature2000)->Unit(benchmark::kMicrosecond);

// ---- growth with the bone count (the fitted complexity is printed as BigO) ----

void BM_IsomorphicSubBranches(benchmark::State& state)
{
    ensureLibrary();
    HierarchicalSkeletonDescription s;
    buildCreatureOf(s, static_cast<int>(state.range(0)));
    mvl::Array<mvl::BoneGroup> groups;
    for (auto _ : state)
    {
        // The skeleton is built once before the loop, so only the isomorphism search is timed.
        mvl::HierarchicalBone::isomorphicSubBranches(s.getRootBone(), groups);
        benchmark::DoNotOptimize(groups.size());
    }
    state.counters["bones"] = static_cast<double>(s.getBoneCount());
    state.SetComplexityN(static_cast<int64_t>(s.getBoneCount()));
}
// Runs 256, 512, 1024, 2048, 4096 and 8192 requested bones.
BENCHMARK(BM_IsomorphicSubBranches)
    ->RangeMultiplier(2)
    ->Range(256, 8192)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

void BM_AutomaticMappingCreature(benchmark::State& state)
{
    ensureLibrary();
    HierarchicalSkeletonDescription s;
    buildCreatureOf(s, static_cast<int>(state.range(0)));
    mappingPerCall(state, s);
}
BENCHMARK(BM_AutomaticMappingCreature)
    ->RangeMultiplier(2)
    ->Range(256, 8192)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

/// A head carrying `strands` two-bone hair strands: one limb, one effector per strand.
void BM_AddEffectorsHairyHead(benchmark::State& state)
{
    ensureLibrary();
    HierarchicalSkeletonDescription s;
    mvl::HierarchicalBone* root = s.addBone("root", nullptr);
    mvl::HierarchicalBone* neck = s.addBone("neck", root, mvl::Vector3(0, 0, 1));
    mvl::HierarchicalBone* head = s.addBone("head", neck, mvl::Vector3(0, 0, 0.2f));
    const int strands = static_cast<int>(state.range(0));
    for (int i = 0; i < strands; ++i)
    {
        mvl::HierarchicalBone* b =
            s.addBone(("hair" + std::to_string(i)).c_str(), head, mvl::Vector3(0, 0, 0.1f));
        s.addBone(("hairTip" + std::to_string(i)).c_str(), b, mvl::Vector3(0, 0, 0.05f));
    }
    // The skeleton has 3 + 2 x strands bones: root, neck, head, and a base and tip per strand.
    GenericSpecificConverterMapping m;
    m.duplicateHierarchicalSkeletonDescription(s);
    // The single limb is added untimed. Each iteration then passes getLimbBones()[0], which is
    // this limb, to addEffectors.
    m.addLimb(mvl::SkeletonPartType::OtherAppendage, -1, -1, 1, 2,
              mvl::CoronalPlaneLocation::Center, mvl::TransversePlaneLocation::Upper,
              mvl::SagittalPlaneLocation::Center, false, false, mvl::Vector3(), mvl::Vector3());
    mvl::PODArray<int> added;
    for (auto _ : state)
    {
        // Both lists are emptied each iteration so that every call starts with no effectors, and
        // the results do not accumulate across iterations.
        m.touchEffectorBones().clear();
        added.clear();
        m.addEffectors(m.getLimbBones()[0], added);
        benchmark::DoNotOptimize(added.size());
    }
    // N is the strand count, not the bone count, so the fitted growth is per strand.
    state.SetComplexityN(strands);
}
// Multiplier 4 gives 256, 1024, 4096 and 16384 strands.
BENCHMARK(BM_AddEffectorsHairyHead)
    ->RangeMultiplier(4)
    ->Range(256, 16384)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

} // namespace

// Defines main, which runs every benchmark registered in this file.
BENCHMARK_MAIN();
