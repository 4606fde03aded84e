// Shared by the animation tests: the initialised library, a log capture and small skeletons.
#pragma once

#include "mvlCore/animation/mvlGenericSpecificConverterMapping.h"
#include "mvlCore/animation/mvlHierarchicalSkeletonDescription.h"
#include "mvlCore/mvlCoreLifecycle.h"
#include "mvlCore/system/log/mvlLogger.h"
#include "mvlCore/system/memory/mvlMemoryAllocator.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace mvltest
{

/// Every test runs inside one initialised period of the library.
class CoreTest : public ::testing::Test
{
protected:
    // The default allocator is chosen before initCore, the same order the installed-library
    // consumer uses. TearDown's finishCore closes that period, so each test starts from its own
    // initialisation.
    void SetUp() override
    {
        mvl::useCoreDefaultAllocator();
        mvl::initCore();
    }
    void TearDown() override { mvl::finishCore(); }
};

/// Collects the log's messages while it exists.
struct LogCapture : mvl::ILogger
{
    // One captured message: the severity, text and function are kept, while the module, source
    // file and line passed to trace are dropped.
    struct Entry
    {
        mvl::Log::Severity severity;
        std::string message;
        std::string function;
    };
    std::vector<Entry> entries;

    // The unnamed parameters (module, file, line) are ignored. The message and function are copied
    // into std::string, so a null pointer for either is undefined behaviour.
    void trace(mvl::Log::Module, mvl::Log::Severity severity, const char* message, const char*, int,
               const char* function) override
    {
        entries.push_back({severity, message, function});
    }
    // Returns just the texts, in the order trace received them.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> texts;
        for (const Entry& entry : entries)
            texts.push_back(entry.message);
        return texts;
    }
    /// Number of messages containing text.
    size_t count(const std::string& text) const
    {
        // Counts messages, not occurrences: a message holding text twice adds 1. An empty text
        // matches every message, because find("") returns 0.
        size_t n = 0;
        for (const Entry& entry : entries)
            n += entry.message.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
};

/// A small biped, bone indices in the order listed:
///  0 pelvis
///  1 spine1 - 2 spine2 - 3 chest - 4 neck - 5 head - 6 headEnd
///  7 clavL - 8 armL - 9 forearmL - 10 handL - 11 handEndL
/// 12 clavR - 13 armR - 14 forearmR - 15 handR - 16 handEndR   (clavicles below the chest)
/// 17 thighL - 18 shinL - 19 footL - 20 toeL
/// 21 thighR - 22 shinR - 23 footR - 24 toeR                    (thighs below the pelvis)
/// Left is +y, up is +z, front is +x.
inline void buildBiped(mvl::HierarchicalSkeletonDescription& skeleton)
{
    using mvl::Vector3;
    // Clearing first lets a caller reuse a skeleton. Indices then follow the order of the addBone
    // calls below, 0 to 24.
    skeleton.clear();
    skeleton.setName("biped");
    mvl::HierarchicalBone* pelvis = skeleton.addBone("pelvis", nullptr, Vector3(0, 0, 1));
    mvl::HierarchicalBone* b = skeleton.addBone("spine1", pelvis, Vector3(0, 0, 0.1f));
    b = skeleton.addBone("spine2", b, Vector3(0, 0, 0.1f));
    mvl::HierarchicalBone* chest = skeleton.addBone("chest", b, Vector3(0, 0, 0.1f));
    b = skeleton.addBone("neck", chest, Vector3(0, 0, 0.1f));
    b = skeleton.addBone("head", b, Vector3(0, 0, 0.1f));
    skeleton.addBone("headEnd", b, Vector3(0, 0, 0.1f));
    for (const char* side : {"L", "R"})
    {
        // The side's first letter picks the sign of y. Left bones get +0.1, and forearm and hand
        // use 3 * y, so the left forearm offset is (0, 0.3, 0) and the right one is (0, -0.3, 0).
        float y = side[0] == 'L' ? 0.1f : -0.1f;
        b = skeleton.addBone((std::string("clav") + side).c_str(), chest, Vector3(0, y, 0));
        b = skeleton.addBone((std::string("arm") + side).c_str(), b, Vector3(0, y, 0));
        b = skeleton.addBone((std::string("forearm") + side).c_str(), b, Vector3(0, 3 * y, 0));
        b = skeleton.addBone((std::string("hand") + side).c_str(), b, Vector3(0, 3 * y, 0));
        skeleton.addBone((std::string("handEnd") + side).c_str(), b, Vector3(0, y, 0));
    }
    for (const char* side : {"L", "R"})
    {
        float y = side[0] == 'L' ? 0.1f : -0.1f;
        b = skeleton.addBone((std::string("thigh") + side).c_str(), pelvis, Vector3(0, y, 0));
        b = skeleton.addBone((std::string("shin") + side).c_str(), b, Vector3(0, 0, -0.4f));
        b = skeleton.addBone((std::string("foot") + side).c_str(), b, Vector3(0, 0, -0.4f));
        skeleton.addBone((std::string("toe") + side).c_str(), b, Vector3(0.1f, 0, -0.1f));
    }
    // Runs once, after the last of the 25 addBone calls.
    skeleton.initSortedBones();
}

/// The biped mapped: pelvis 0; spine 1 -> 3 and neck 4 -> 5; arms with the clavicle as auxiliary
/// chain; legs without one; hands and feet as effectors; mirror sources, ground heights, blind
/// data and per-bone arrays filled with values that differ from the defaults.
inline void buildBipedMapping(mvl::GenericSpecificConverterMapping& mapping)
{
    using mvl::Vector3;
    mvl::HierarchicalSkeletonDescription skeleton;
    buildBiped(skeleton);
    mapping.duplicateHierarchicalSkeletonDescription(skeleton);
    mapping.setUpAxis(Vector3(0, 0, 2));
    mapping.setFrontAxis(Vector3(1, 0, 0));
    // Each EXPECT_EQ checks that an add returns the next index of its kind: spines 0 and 1, limbs
    // 0 to 3, effectors 0 to 2. Later lines rely on these indices, such as touchLimbBones()[0] and
    // getLimbBones()[1].
    EXPECT_EQ(mapping.addSpine(1, 3, true, Vector3(0, 1, 0)), 0);
    EXPECT_EQ(mapping.addSpine(4, 5, false, Vector3(0, 1, 0)), 1);
    using C = mvl::CoronalPlaneLocation;
    using T = mvl::TransversePlaneLocation;
    using S = mvl::SagittalPlaneLocation;
    using P = mvl::SkeletonPartType;
    // The left arm passes 7 (clavL) twice for the auxiliary chain, then 8 (armL) to 11 (handEndL).
    // The legs below pass -1 in those places and have no auxiliary chain.
    EXPECT_EQ(mapping.addLimb(P::Arm, 7, 7, 8, 11, C::Center, T::Upper, S::Left, false, true,
                              Vector3(0, 0, 1), Vector3(0, 0, -1)),
              0);
    EXPECT_EQ(mapping.addLimb(P::Arm, 12, 12, 13, 16, C::Center, T::Upper, S::Right, false, true,
                              Vector3(0, 0, 1), Vector3(0, 0, -1)),
              1);
    EXPECT_EQ(mapping.addLimb(P::Leg, -1, -1, 17, 20, C::Center, T::Lower, S::Left, false, false,
                              Vector3(), Vector3(1, 0, 0)),
              2);
    EXPECT_EQ(mapping.addLimb(P::Leg, -1, -1, 21, 24, C::Center, T::Lower, S::Right, false, false,
                              Vector3(), Vector3(1, 0, 0)),
              3);
    EXPECT_EQ(
        mapping.addEffector(P::OtherAppendage, -1, -1, 10, 11, false, false, Vector3(), Vector3()),
        0);
    EXPECT_EQ(
        mapping.addEffector(P::OtherAppendage, -1, -1, 15, 16, false, false, Vector3(), Vector3()),
        1);
    // The third effector takes 18 (shinL) and 19 (footL) before 20 (toeL) twice, unlike the hand
    // effectors, which pass -1 there.
    EXPECT_EQ(
        mapping.addEffector(P::OtherAppendage, 18, 19, 20, 20, false, false, Vector3(), Vector3()),
        2);
    // A single roll entry for limb 0, the left arm: far end 10 (handL), with roll bone 9
    // (forearmL) weighted 0.5.
    mvl::Array<mvl::RollAttributes> rolls;
    rolls.resize(1);
    rolls[0]._farEndBoneIdx = 10;
    rolls[0]._rollBonesIdx.push_back(9);
    rolls[0]._rollWeights.push_back(0.5f);
    mapping.touchLimbBones()[0].setRollAttributes(mvl::GenericSpecificConverterBone::Extension,
                                                  rolls);
    mapping.computeAutomaticNames();
    mapping.setSpineBoneName(0, "Spine");
    // "missing" names no biped bone, so the call also meets a name it cannot find. The count 3
    // must match the array length.
    const char* excluded[] = {"forearmL", "forearmR", "missing"};
    mapping.addIkExcludedBonesByBoneName(excluded, 3);
    // Four channel mirror sources; the first two point at each other (0 -> 1, 1 -> 0).
    mapping.initChannelMirrorSources(4);
    mapping.touchChannelMirrorSources()[0] = 1;
    mapping.touchChannelMirrorSources()[1] = 0;
    mapping.touchEffectorMirrorSources()[0].allocateSources(1);
    mapping.touchEffectorMirrorSources()[0].setSourceIdx(0, 1);
    mapping.setGroundHeights(0.25f);
    mapping.touchBlindDataInfo().push_back(mvl::BlindData("face", "smile", 0));
    mapping.touchBlindDataInfo().push_back(mvl::BlindData("face", "blink", 0));
    // An entry with an empty first string and 3 as its number, beside two entries that share
    // "face".
    mapping.touchBlindDataInfo().push_back(mvl::BlindData("", "custom", 3));
    // Bone configuration 4 gets a box shape with explicit half extents and automatic dimensions
    // off, so it differs from the defaults in several members.
    mapping.touchBoneConfigurations()[4]._bodyShape = mvl::BodyShape::Box;
    mapping.touchBoneConfigurations()[4]._halfExtents = Vector3(0.1f, 0.2f, 0.3f);
    mapping.touchBoneConfigurations()[4]._automaticDimensions = false;
    mapping.touchBoneConfigurations()[5]._color = 0x123456;
    mapping.touchSquashStretchWeightsArray()[3] = 0.5f;
    mapping.touchBonesSnsScaleModes()[2] = 2;
    // The auxiliary chain of limb 1, the right arm, gets caching turned off.
    mapping.setCacheAllowedOn(&mapping.getLimbBones()[1],
                              mvl::GenericSpecificConverterBone::Auxiliary, false);
}

/// Every stored member of two mappings equal (the skeletons by operator==, the configurations
/// member by member).
inline void expectSameMapping(const mvl::GenericSpecificConverterMapping& a,
                              const mvl::GenericSpecificConverterMapping& b)
{
    // The ASSERT ends the function when only one side has a skeleton. This way the dereferences on
    // the next lines run only when both are non-null.
    ASSERT_EQ(a.getSkeletonDescription() == nullptr, b.getSkeletonDescription() == nullptr);
    if (a.getSkeletonDescription() != nullptr)
    {
        EXPECT_TRUE(*a.getSkeletonDescription() == *b.getSkeletonDescription());
    }
    EXPECT_EQ(a.getPelvisBoneIndex(), b.getPelvisBoneIndex());
    // A failed ASSERT inside the lambda returns from the lambda only. The remaining comparisons in
    // expectSameMapping still run and report their own failures.
    auto sameParts = [](const mvl::Array<mvl::GenericSpecificConverterBone>& x,
                        const mvl::Array<mvl::GenericSpecificConverterBone>& y)
    {
        ASSERT_EQ(x.size(), y.size());
        for (size_t i = 0; i < x.size(); ++i)
            EXPECT_TRUE(x[i] == y[i]) << "part " << i;
    };
    sameParts(a.getSpineBones(), b.getSpineBones());
    sameParts(a.getLimbBones(), b.getLimbBones());
    sameParts(a.getEffectorBones(), b.getEffectorBones());
    auto sameStrings = [](const mvl::Array<mvl::MvlString>& x, const mvl::Array<mvl::MvlString>& y)
    {
        ASSERT_EQ(x.size(), y.size());
        for (size_t i = 0; i < x.size(); ++i)
            EXPECT_STREQ(x[i].c_str(), y[i].c_str());
    };
    sameStrings(a.getSpineBoneNames(), b.getSpineBoneNames());
    sameStrings(a.getLimbBoneNames(), b.getLimbBoneNames());
    sameStrings(a.getEffectorBoneNames(), b.getEffectorBoneNames());
    // Sizes are compared first because three-iterator std::equal reads y for as many elements as x
    // holds. A shorter y would otherwise be read past its end.
    auto same = [](const auto& x, const auto& y)
    { return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin()); };
    EXPECT_TRUE(same(a.getIkExcludedBones(), b.getIkExcludedBones()));
    EXPECT_EQ(a.getUpAxis(), b.getUpAxis());
    EXPECT_EQ(a.getFrontAxis(), b.getFrontAxis());
    EXPECT_EQ(a.getAxisRotation(), b.getAxisRotation());
    ASSERT_EQ(a.getBoneConfigurations().size(), b.getBoneConfigurations().size());
    for (size_t i = 0; i < a.getBoneConfigurations().size(); ++i)
    {
        // The index is streamed into each failure message. _color is also compared on its own, so
        // a color difference is reported with both values.
        EXPECT_TRUE(a.getBoneConfigurations()[i] == b.getBoneConfigurations()[i]) << i;
        EXPECT_EQ(a.getBoneConfigurations()[i]._color, b.getBoneConfigurations()[i]._color) << i;
    }
    EXPECT_TRUE(same(a.getChannelMirrorSources(), b.getChannelMirrorSources()));
    EXPECT_TRUE(same(a.getEffectorMirrorSources(), b.getEffectorMirrorSources()));
    EXPECT_TRUE(same(a.getGroundHeightArray(), b.getGroundHeightArray()));
    EXPECT_TRUE(same(a.getBlindDataInfo(), b.getBlindDataInfo()));
    EXPECT_TRUE(same(a.getSquashStretchWeightsArray(), b.getSquashStretchWeightsArray()));
    EXPECT_TRUE(same(a.getBonesSnsScaleModes(), b.getBonesSnsScaleModes()));
    EXPECT_TRUE(same(a.getCacheAllowed(), b.getCacheAllowed()));
}

} // namespace mvltest
