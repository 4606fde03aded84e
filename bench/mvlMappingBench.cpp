// Mapping files and skeleton queries. Loading a mapping (binary and XML, 500 and 20,000 bones) is
// set beside the bare stream read of the same bytes into the same classes, so that the ratio is
// what the loader's checks, sorting and repairs add; the version-0 load is set beside the bare
// read of its version-0 object (the ratio is the conversion). The skeleton queries run over sizes
// from 1,000 to 64,000 bones with their complexity fitted.
#include "mvlCore/animation/mvlGenericSpecificConverterMapping.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMappingV0.h"
#include "mvlCore/mvlCoreLifecycle.h"
#include "mvlCore/system/memory/mvlMemoryAllocator.h"
#include "mvlCore/system/serialization/mvlBinaryStream.h"
#include "mvlCore/system/serialization/mvlXMLStream.h"
#include "mvlCore/system/xml/mvlXMLDataFileParser.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

namespace
{

using mvl::GenericSpecificConverterMapping;
using mvl::HierarchicalBone;
using mvl::HierarchicalSkeletonDescription;
using mvl::Vector3;

/// One body of 31 bones below `top`: spine, neck and head, two arms with two two-bone fingers,
/// two legs with toes. Calls add(name, father, position) → bone index; returns the pelvis.
template <typename Add> int addBody(Add add, int top, float x)
{
    // The pelvis is placed x units along the x axis, and buildSkeleton passes the body count as x,
    // so the bodies stand side by side. The add order below fixes the offsets from the pelvis
    // (spine1 +1, chest +3, clavicles +7 and +19) that buildMapping and version0FileOf rely on.
    const int pelvis = add("pelvis", top, Vector3(x, 0, 1));
    int spine = add("spine1", pelvis, Vector3(0, 0, 0.1f));
    spine = add("spine2", spine, Vector3(0, 0, 0.1f));
    const int chest = add("chest", spine, Vector3(0, 0, 0.1f));
    int head = add("neck", chest, Vector3(0, 0, 0.1f));
    head = add("head", head, Vector3(0, 0, 0.1f));
    add("headEnd", head, Vector3(0, 0, 0.1f));
    // Side 1.0 builds the +y side and -1.0 the -y side. Each pass adds 12 bones, so from a
    // clavicle: arm +1, forearm +2, hand +3, the two fingers with their tips +4 to +7, thigh +8,
    // shin +9, foot +10, toe +11.
    for (float side : {1.0f, -1.0f})
    {
        int bone = add("clav", chest, Vector3(0, 0.1f * side, 0));
        bone = add("arm", bone, Vector3(0, 0.1f * side, 0));
        bone = add("forearm", bone, Vector3(0, 0.3f * side, 0));
        const int hand = add("hand", bone, Vector3(0, 0.3f * side, 0));
        // The inner add returns the finger's index, which becomes the father of its tip; the
        // second finger is shifted 0.02 in x.
        for (int finger = 0; finger < 2; ++finger)
            add("fingerTip", add("finger", hand, Vector3(0.02f * finger, 0.05f * side, 0)),
                Vector3(0, 0.03f * side, 0));
        bone = add("thigh", pelvis, Vector3(0, 0.1f * side, 0));
        bone = add("shin", bone, Vector3(0, 0, -0.4f));
        bone = add("foot", bone, Vector3(0, 0, -0.4f));
        add("toe", bone, Vector3(0.1f, 0, -0.1f));
    }
    return pelvis;
}

/// A skeleton of `count` bones: a root carrying bodies of 31 bones (and a chain for the rest).
void buildSkeleton(HierarchicalSkeletonDescription& skeleton, int count)
{
    // Clearing first lets a reused description be rebuilt from nothing, so the index arithmetic
    // always starts at 0.
    skeleton.clear();
    skeleton.setName("crowd");
    // add takes the new bone's index to be the bone count minus one, which holds only while
    // addBone appends at the end; the father goes in as an index and touchBone turns it into the
    // bone argument.
    auto add = [&](const char* name, int father, const Vector3& position)
    {
        skeleton.addBone(name, skeleton.touchBone(father), position);
        return static_cast<int>(skeleton.getBoneCount()) - 1;
    };
    // The root is bone 0, added with father -1; every body hangs from it.
    add("root", -1, Vector3());
    // Whole bodies are added while 31 more bones still fit. For 500 bones, 1 + 16 × 31 = 497 and a
    // 17th body would reach 528, so there are 16 bodies and 3 extra bones; for 20,000 bones, 645
    // bodies make 19,996 and 4 extras follow.
    int body = 0;
    while (static_cast<int>(skeleton.getBoneCount()) + 31 <= count)
        addBody(add, 0, static_cast<float>(body++));
    // The rest is a chain that starts at the root, each extra bone the child of the one before.
    int last = 0;
    while (static_cast<int>(skeleton.getBoneCount()) < count)
        last = add("extra", last, Vector3(0, 0, 0.01f));
    // Called once, after the last bone has been added.
    skeleton.initSortedBones();
}

/// A mapping of that skeleton with the parts of every body (spine, four limbs, two hands).
void buildMapping(GenericSpecificConverterMapping& mapping, int count)
{
    // The mapping copies a skeleton from the same builder, so the index offsets used below match
    // what addBody produced.
    HierarchicalSkeletonDescription skeleton;
    buildSkeleton(skeleton, count);
    mapping.duplicateHierarchicalSkeletonDescription(skeleton);
    using P = mvl::SkeletonPartType;
    using C = mvl::CoronalPlaneLocation;
    using T = mvl::TransversePlaneLocation;
    using S = mvl::SagittalPlaneLocation;
    // The test matches buildSkeleton's body loop: the pelvises are 1, 32, 63 and so on, and the
    // loop stops at the last whole body, never reaching the trailing chain.
    for (int pelvis = 1; pelvis + 31 <= count; pelvis += 31)
    {
        // The spine runs from spine1 (pelvis + 1) to chest (pelvis + 3).
        mapping.addSpine(pelvis + 1, pelvis + 3, false, Vector3(0, 1, 0));
        for (int side = 0; side < 2; ++side)
        {
            const int clav = pelvis + 7 + 12 * side;
            // Side 0 is the +y side in addBody and is mapped as Left.
            const S::Value sagittal = side == 0 ? S::Left : S::Right;
            // The arm chain runs from arm (clav + 1) to hand (clav + 3), with the clavicle in the
            // two leading places.
            mapping.addLimb(P::Arm, clav, clav, clav + 1, clav + 3, C::Center, T::Upper, sagittal,
                            false, true, Vector3(), Vector3(0, 0, 1));
            // The leg runs from thigh (clav + 8) to toe (clav + 11) and passes -1 where the arm
            // passes its clavicle.
            mapping.addLimb(P::Leg, -1, -1, clav + 8, clav + 11, C::Center, T::Lower, sagittal,
                            false, false, Vector3(), Vector3(1, 0, 0));
            // Each hand (clav + 3) is also registered as an effector.
            mapping.addEffector(P::OtherAppendage, -1, -1, clav + 3, clav + 3, false, false,
                                Vector3(), Vector3());
        }
    }
    // Names and mirror sources are set only after all parts have been added; the mirror-source
    // count is read from getLimbBones, so this step must follow the adds.
    mapping.computeAutomaticNames();
    mapping.initChannelMirrorSources(static_cast<int>(mapping.getLimbBones().size()));
    mapping.setGroundHeights(0.0f);
}

/// The bytes of the current-version files of a mapping of `count` bones, made once.
struct Files
{
    std::string binary;
    std::string xml;
};

const Files& filesOf(int count)
{
    // A function-local map caches the files per bone count, so each pair is built and saved only
    // once and the timed loops only read it. std::map keeps references valid across later inserts,
    // so the returned references stay usable.
    static std::map<int, Files> cache;
    auto entry = cache.find(count);
    if (entry != cache.end())
        return entry->second;
    GenericSpecificConverterMapping mapping;
    buildMapping(mapping, count);
    Files files;
    std::ostringstream binary;
    mapping.saveMapping(binary);
    files.binary = binary.str();
    mvl::XMLStream stream;
    // The mapping is saved under a root element named mvmpContainer.
    stream._root.setName("mvmpContainer");
    mapping.saveMappingXMLStream(stream, stream._root);
    std::ostringstream xml;
    // Writes the element tree out as text; BM_LoadXml and BM_BareXmlRead both parse this same
    // string.
    mvl::XMLDataFileParser().writeToBuffer(xml, stream._root);
    files.xml = xml.str();
    return cache.emplace(count, std::move(files)).first->second;
}

void BM_LoadBinary(benchmark::State& state)
{
    const std::string& bytes = filesOf(static_cast<int>(state.range(0))).binary;
    for (auto _ : state)
    {
        std::istringstream in(bytes);
        GenericSpecificConverterMapping mapping;
        // A fresh stream and mapping are made in every iteration, so the whole load is timed; a
        // non-zero return counts as a failure.
        if (mapping.loadMapping(in) != 0)
            state.SkipWithError("load failed");
    }
}

void BM_BareBinaryRead(benchmark::State& state)
{
    const std::string& bytes = filesOf(static_cast<int>(state.range(0))).binary;
    for (auto _ : state)
    {
        std::istringstream in(bytes);
        // Skips the first four bytes, the size of the int32 version word that version0FileOf puts
        // in front, so readObject starts at the object and none of loadMapping's work runs.
        in.seekg(4);
        mvl::BinaryStream stream;
        stream._stream.appendFrom(in);
        GenericSpecificConverterMapping mapping;
        if (!stream.readObject(mapping))
            state.SkipWithError("read failed");
    }
}

void BM_LoadXml(benchmark::State& state)
{
    const std::string& text = filesOf(static_cast<int>(state.range(0))).xml;
    for (auto _ : state)
    {
        mvl::XMLStream stream;
        // Parsing happens inside the loop in both XML benchmarks, so their ratio isolates
        // loadMappingXMLStream against the bare unpack.
        mvl::XMLDataFileParser().readFromBuffer(text.data(), text.size(), stream._root);
        GenericSpecificConverterMapping mapping;
        if (mapping.loadMappingXMLStream(stream, stream._root) != 0)
            state.SkipWithError("load failed");
    }
}

void BM_BareXmlRead(benchmark::State& state)
{
    const std::string& text = filesOf(static_cast<int>(state.range(0))).xml;
    for (auto _ : state)
    {
        mvl::XMLStream stream;
        mvl::XMLDataFileParser().readFromBuffer(text.data(), text.size(), stream._root);
        GenericSpecificConverterMapping mapping;
        // unpack signals failure with false, the opposite sense of the loaders' non-zero return.
        if (!stream.unpack(stream._root, mapping))
            state.SkipWithError("read failed");
    }
}

/// A version-0 file of a mapping of `count` bones, made once.
const std::string& version0FileOf(int count)
{
    static std::map<int, std::string> cache;
    auto entry = cache.find(count);
    if (entry != cache.end())
        return entry->second;
    HierarchicalSkeletonDescription skeleton;
    buildSkeleton(skeleton, count);
    mvl::GenericSpecificConverterMappingV0 old;
    old._skeletonDescription = new mvl::HierarchicalSkeletonDescriptionV0();
    // Bones are copied in getBones order, and each father is looked up by getSpecificBoneIndex
    // among the V0 bones already added. This works because buildSkeleton adds every father before
    // its children, provided that index equals the bone's position in getBones.
    for (const HierarchicalBone* bone : skeleton.getBones())
    {
        const HierarchicalBone* father = bone->getFather();
        old._skeletonDescription->addBone(
            bone->getName().c_str(),
            father != nullptr ? old._skeletonDescription->_bones[father->getSpecificBoneIndex()]
                              : nullptr,
            bone->getLocalPosUnscaled());
    }
    const auto& bones = old._skeletonDescription->_bones;
    // The pelvis bone is set to bone 0, the root.
    old._pelvisBone = bones[0];
    // Only the arms are written. Each is one V0 limb from arm (clav + 1) to hand (clav + 3) in
    // chain slot 1, with one channel name per limb, so there are two limbs per body.
    for (int pelvis = 1; pelvis + 31 <= count; pelvis += 31)
    {
        for (int side = 0; side < 2; ++side)
        {
            const int clav = pelvis + 7 + 12 * side;
            mvl::GenericSpecificConverterBoneV0& limb = old._limbBones.emplace_back();
            limb.setType(mvl::SkeletonPartType::Arm);
            limb.setFirstBoneOfChain(1, bones[clav + 1]);
            limb.setLastBoneOfChain(1, bones[clav + 3]);
            old._channelNames.push_back("arm");
        }
    }
    // One default bone configuration per bone.
    old._boneConfigurations.resize(bones.size());
    mvl::BinaryStream stream;
    stream.writeObject(old);
    // The file is a four-byte int32 version of 0 in host byte order, followed by the serialized
    // object, so loadMapping reads version 0.
    const int32_t version = 0;
    std::string bytes(reinterpret_cast<const char*>(&version), 4);
    return cache.emplace(count, bytes + stream._stream.str()).first->second;
}

void BM_LoadVersion0Binary(benchmark::State& state)
{
    const std::string& bytes = version0FileOf(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        std::istringstream in(bytes);
        GenericSpecificConverterMapping mapping;
        if (mapping.loadMapping(in) != 0)
            state.SkipWithError("load failed");
    }
}

void BM_BareVersion0Read(benchmark::State& state)
{
    const std::string& bytes = version0FileOf(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        std::istringstream in(bytes);
        // The same four-byte skip as BM_BareBinaryRead, but the bytes are read into the V0 class,
        // so no conversion runs.
        in.seekg(4);
        mvl::BinaryStream stream;
        stream._stream.appendFrom(in);
        mvl::GenericSpecificConverterMappingV0 old;
        if (!stream.readObject(old))
            state.SkipWithError("read failed");
    }
}

// ---- skeleton queries ----

const HierarchicalSkeletonDescription& skeletonOf(int count)
{
    static std::map<int, HierarchicalSkeletonDescription> cache;
    auto entry = cache.find(count);
    if (entry == cache.end())
    {
        // An empty description is inserted first and then filled in place, once per count.
        entry = cache.emplace(count, HierarchicalSkeletonDescription()).first;
        buildSkeleton(entry->second, count);
    }
    return entry->second;
}

void BM_Validate(benchmark::State& state)
{
    const HierarchicalSkeletonDescription& skeleton = skeletonOf(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(skeleton.isSkeletonDescriptionValid(false));
    // SetComplexityN hands the bone count to Complexity() for the fit.
    state.SetComplexityN(state.range(0));
}

void BM_InitSortedBones(benchmark::State& state)
{
    // Works on a copy, so sorting again in the loop leaves the cached skeleton as it was.
    HierarchicalSkeletonDescription skeleton(skeletonOf(static_cast<int>(state.range(0))));
    for (auto _ : state)
        skeleton.initSortedBones();
    state.SetComplexityN(state.range(0));
}

void BM_WorldTransformsOfEveryBone(benchmark::State& state)
{
    // A copy, because setLocalPos below changes the skeleton.
    HierarchicalSkeletonDescription skeleton(skeletonOf(static_cast<int>(state.range(0))));
    HierarchicalBone* root = skeleton.touchRootBone();
    for (auto _ : state)
    {
        root->setLocalPos(Vector3(0, 0, 0)); // every bone stale again
        float sum = 0.0f;
        // Summing the world z of every bone forces every world position to be read after the root
        // changed; DoNotOptimize keeps the sum.
        for (const HierarchicalBone* bone : skeleton.getBones())
            sum += bone->getWorldPosUnscaled().z;
        benchmark::DoNotOptimize(sum);
    }
    state.SetComplexityN(state.range(0));
}

void BM_IsomorphicSubBranches(benchmark::State& state)
{
    const HierarchicalSkeletonDescription& skeleton = skeletonOf(static_cast<int>(state.range(0)));
    // groups lives outside the loop and is passed to every call.
    mvl::Array<mvl::BoneGroup> groups;
    for (auto _ : state)
        mvl::HierarchicalBone::isomorphicSubBranches(skeleton.getRootBone(), groups);
    state.SetComplexityN(state.range(0));
}

// Binary and XML files are timed at 500 and 20,000 bones, each load listed beside its bare read.
BENCHMARK(BM_LoadBinary)->Arg(500)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareBinaryRead)->Arg(500)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadXml)->Arg(500)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareXmlRead)->Arg(500)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadVersion0Binary)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareVersion0Read)->Arg(20000)->Unit(benchmark::kMicrosecond);
// RangeMultiplier(4) with Range(1000, 256000) runs 1000, then the powers of 4 between the bounds
// (4096, 16384 and 65536), then 256000.
BENCHMARK(BM_Validate)->RangeMultiplier(4)->Range(1000, 256000)->Complexity();
BENCHMARK(BM_InitSortedBones)->RangeMultiplier(4)->Range(1000, 256000)->Complexity();
BENCHMARK(BM_WorldTransformsOfEveryBone)->RangeMultiplier(4)->Range(1000, 256000)->Complexity();
BENCHMARK(BM_IsomorphicSubBranches)->RangeMultiplier(4)->Range(1000, 256000)->Complexity();

} // namespace

int main(int argc, char** argv)
{
    // The default allocator is chosen before initCore, and finishCore runs only after every
    // benchmark has finished.
    mvl::useCoreDefaultAllocator();
    mvl::initCore();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    mvl::finishCore();
    return 0;
}
