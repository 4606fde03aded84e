// Automatic mapping: the parts guessed for skeletons of real shapes, independence from where the
// bones live and from the axis convention, repeated runs, refused input, effector chains, the
// limb refinement and the progress reported.
#include "mvlAnimationTestSupport.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMapping.h"
#include "mvlCore/system/dataItem/mvlDataItem.h"
#include "mvlCore/system/serialization/mvlXMLStream.h"
#include "mvlCore/system/time/mvlProgress.h"
#include "mvlSkeletonFixtures.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace
{

using mvl::GenericSpecificConverterMapping;
using mvl::HierarchicalBone;
using mvl::HierarchicalSkeletonDescription;
using mvl::Vector3;
using B = mvl::GenericSpecificConverterBone;
using P = mvl::SkeletonPartType;

// Every automatic run in this file passes this pair as the bend factor and straight angle, so all
// the expected descriptions depend on both values staying as they are.
constexpr float kBendFactor = 0.5f;
constexpr float kStraightAngle = 0.17f; // about 10 degrees

// Writes "-" when getBone gives null for the index, so an unset chain end still prints as "-" in a
// description line.
std::string boneName(const GenericSpecificConverterMapping& m, int index)
{
    const HierarchicalBone* bone = m.getSkeletonDescription()->getBone(index);
    return bone != nullptr ? bone->getName().c_str() : "-";
}

// Builds the tail of a description line, for example " aux clavicleL-upperArmL ext upperArmL-handL
// aux plane (-1, 0, 0)": the auxiliary chain if either of its ends is set, then the extension
// chain, then each IK plane that is not zero.
std::string chains(const GenericSpecificConverterMapping& m, const B& part)
{
    std::string out;
    // The auxiliary chain is printed only when one of its ends is a real index (>= 0); the
    // extension chain below is always printed, even as "-" to "-".
    if (part.getFirstBoneOfChain(B::Auxiliary) >= 0 || part.getLastBoneOfChain(B::Auxiliary) >= 0)
        out += " aux " + boneName(m, part.getFirstBoneOfChain(B::Auxiliary)) + "-" +
               boneName(m, part.getLastBoneOfChain(B::Auxiliary));
    out += " ext " + boneName(m, part.getFirstBoneOfChain(B::Extension)) + "-" +
           boneName(m, part.getLastBoneOfChain(B::Extension));
    // Plane 0 is labelled "aux" and plane 1 "ext", which is the order the expected strings list
    // them in.
    for (unsigned int chain = 0; chain < 2; ++chain)
    {
        const Vector3 plane = part.getIkNomalPlane(chain);
        // A zero vector marks a chain with no stored plane, so it adds nothing to the line.
        if (plane == Vector3())
            continue;
        // snprintf truncates at 64 bytes instead of writing past the buffer.
        char text[64];
        // Adding 0.0f turns a negative zero into +0, so a component of -0 prints as "0" and not
        // "-0"; %g gives "-1" for -1 and "0.5" for 0.5.
        std::snprintf(text, sizeof(text), " %s plane (%g, %g, %g)", chain == 0 ? "aux" : "ext",
                      plane.x + 0.0f, plane.y + 0.0f, plane.z + 0.0f);
        out += text;
    }
    return out;
}

/// Is `top` an ancestor of (or) `bone`?
bool above(const HierarchicalBone* top, const HierarchicalBone* bone)
{
    // Walks father links up to the root, with the bone itself counted first, so above(x, x) is
    // true and a null bone gives false.
    for (; bone != nullptr; bone = bone->getFather())
        if (bone == top)
            return true;
    return false;
}

/// The effectors of a limb: those whose chain starts below the limb's last extension bone, in
/// effector order.
std::vector<int> effectorsOf(const GenericSpecificConverterMapping& m, const B& limb)
{
    // The skeleton the mapping holds, so bone indices from its parts are looked up in the right
    // skeleton.
    const HierarchicalSkeletonDescription* s = m.getSkeletonDescription();
    // The limb's last extension bone: an effector belongs to the limb when its chain starts
    // anywhere under it.
    const HierarchicalBone* end = s->getBone(limb.getLastBoneOfChain(B::Extension));
    std::vector<int> out;
    // Indices are collected in effector order, so position k in the result lines up with entry k
    // of the limb's effector mirror sources in describe.
    for (size_t e = 0; e < m.getEffectorBones().size(); ++e)
    {
        const B& effector = m.getEffectorBones()[e];
        // An effector's chain starts at its auxiliary chain when it has one, otherwise at its
        // extension chain.
        const int first = effector.hasChain(B::Auxiliary)
                              ? effector.getFirstBoneOfChain(B::Auxiliary)
                              : effector.getFirstBoneOfChain(B::Extension);
        const HierarchicalBone* start = s->getBone(first);
        // The start must lie strictly below the limb's end: a chain that begins at the end bone
        // itself is not counted.
        if (start != end && above(end, start))
            out.push_back(static_cast<int>(e));
    }
    return out;
}

/// The mapping in readable lines: the pelvis, each spine, each limb with its type, place, chains,
/// planes and mirror, each of its effectors with the effector that mirrors it, and the IK
/// exclusions.
std::vector<std::string> describe(const GenericSpecificConverterMapping& m)
{
    // These tables are indexed directly with the enum values of type and place, so their order
    // must follow those values, with the fourth word of each place table standing for "unset".
    static const char* types[] = {"other", "spine", "arm", "leg"};
    static const char* coronal[] = {"front", "back", "centre", "unset"};
    static const char* transverse[] = {"upper", "lower", "middle", "unset"};
    static const char* sagittal[] = {"right", "centre", "left", "unset"};
    // The pelvis line always comes first, followed by every spine, then every limb and its
    // effectors.
    std::vector<std::string> lines{"pelvis " + boneName(m, m.getPelvisBoneIndex())};
    for (const B& spine : m.getSpineBones())
        lines.push_back("spine" + chains(m, spine));
    for (size_t i = 0; i < m.getLimbBones().size(); ++i)
    {
        const B& limb = m.getLimbBones()[i];
        mvl::MvlString name;
        m.getLimbBoneName(name, i);
        // A limb with no entry in the channel mirror sources gets -1 and prints "mirror none".
        const int mirror =
            i < m.getChannelMirrorSources().size() ? m.getChannelMirrorSources()[i] : -1;
        mvl::MvlString mirrorName;
        // The name looked up here is used only when mirror is 0 or more.
        m.getLimbBoneName(mirrorName, static_cast<size_t>(mirror));
        lines.push_back(std::string(name.c_str()) + ": " + types[limb.getType()] + " " +
                        coronal[limb.getCoronalLocation()] + "/" +
                        transverse[limb.getTransverseLocation()] + "/" +
                        sagittal[limb.getSagittalLocation()] + chains(m, limb) + " mirror " +
                        (mirror >= 0 ? mirrorName.c_str() : "none"));
        // own holds this limb's effectors and theirs holds the mirror limb's; an effector mirror
        // source is a position in theirs, not a global effector index.
        const std::vector<int> own = effectorsOf(m, limb);
        std::vector<int> theirs;
        if (mirror >= 0)
            theirs = effectorsOf(m, m.getLimbBones()[mirror]);
        for (size_t k = 0; k < own.size(); ++k)
        {
            mvl::MvlString effector;
            m.getEffectorBoneName(effector, own[k]);
            std::string line = "  " + std::string(effector.c_str()) + ":" +
                               chains(m, m.getEffectorBones()[own[k]]);
            // Entry i of the effector mirror sources belongs to limb i; an effector without a
            // source entry gets -1 and no mirror text. The shape test checks that this list has
            // one entry per limb.
            const int source = k < m.getEffectorMirrorSources()[i].getSources().size()
                                   ? m.getEffectorMirrorSources()[i].getSources()[k]
                                   : -1;
            if (source >= 0)
            {
                mvl::MvlString sourceName;
                // at() throws when a source points past the mirror limb's effectors, so a bad
                // source fails the test instead of reading past the vector.
                m.getEffectorBoneName(sourceName, theirs.at(source));
                line += std::string(" mirror ") + sourceName.c_str();
            }
            lines.push_back(line);
        }
    }
    // The exclusions line is always the last line, and with no excluded bones it stays "ik
    // excluded:", as in the quadruped table.
    std::string excluded = "ik excluded:";
    for (int bone : m.getIkExcludedBones())
        excluded += " " + boneName(m, bone);
    lines.push_back(excluded);
    return lines;
}

// Hands the skeleton to the mapping, then sets its up and front axes from the convention the
// skeleton was built with.
void mapSkeleton(GenericSpecificConverterMapping& m, const HierarchicalSkeletonDescription& s,
                 const mvltest::AxisConvention& convention)
{
    m.duplicateHierarchicalSkeletonDescription(s);
    m.setUpAxis(convention.up);
    m.setFrontAxis(convention.front);
}

// ---- the parts of real skeletons ----

const std::vector<std::string> kBiped = {
    "pelvis pelvis",
    "spine ext spine1-chest ext plane (0, 1, 0)",
    "LeftLeg: leg front/lower/left ext thighL-footL ext plane (0, 1, 0) mirror RightLeg",
    "  toeL1: ext toeL1-toeL1End mirror toeR1",
    "  toeL2: ext toeL2-toeL2End mirror toeR2",
    "  toeL3: ext toeL3-toeL3End mirror toeR3",
    "  toeL4: ext toeL4-toeL4End mirror toeR4",
    "  toeL5: ext toeL5-toeL5End mirror toeR5",
    "RightLeg: leg front/lower/right ext thighR-footR ext plane (0, 1, 0) mirror LeftLeg",
    "  toeR1: ext toeR1-toeR1End mirror toeL1",
    "  toeR2: ext toeR2-toeR2End mirror toeL2",
    "  toeR3: ext toeR3-toeR3End mirror toeL3",
    "  toeR4: ext toeR4-toeR4End mirror toeL4",
    "  toeR5: ext toeR5-toeR5End mirror toeL5",
    "LeftArm: arm back/upper/left aux clavicleL-upperArmL ext upperArmL-handL aux plane (-1, 0, "
    "0) mirror RightArm",
    "  thumbL: ext thumbL1-thumbL3 mirror thumbR",
    "  indexL: ext indexL1-indexL3 mirror indexR",
    "  middleL: ext middleL1-middleL3 mirror middleR",
    "  ringL: ext ringL1-ringL3 mirror ringR",
    "  pinkyL: ext pinkyL1-pinkyL3 mirror pinkyR",
    "RightArm: arm back/upper/right aux clavicleR-upperArmR ext upperArmR-handR aux plane (1, 0, "
    "0) mirror LeftArm",
    "  thumbR: ext thumbR1-thumbR3 mirror thumbL",
    "  indexR: ext indexR1-indexR3 mirror indexL",
    "  middleR: ext middleR1-middleR3 mirror middleL",
    "  ringR: ext ringR1-ringR3 mirror ringL",
    "  pinkyR: ext pinkyR1-pinkyR3 mirror pinkyL",
    "neck: other back/upper/centre ext neck-headEnd ext plane (0, 1, 0) mirror neck",
    "ik excluded: upperArmTwistL forearmTwistL upperArmTwistR forearmTwistR",
};

// A four-legged shape: the front legs start at the scapulae, the ears are effectors of the neck,
// and no IK plane or excluded bone appears.
const std::vector<std::string> kQuadruped = {
    "pelvis pelvis",
    "spine ext spine1-chest",
    "LeftFrontLeg: leg front/lower/left ext scapulaL-lowerLegL mirror RightFrontLeg",
    "  frontFootL: ext frontFootL-frontFootLEnd mirror frontFootR",
    "RightFrontLeg: leg front/lower/right ext scapulaR-lowerLegR mirror LeftFrontLeg",
    "  frontFootR: ext frontFootR-frontFootREnd mirror frontFootL",
    "LeftBackLeg: leg back/lower/left ext hipL-shinL mirror RightBackLeg",
    "  backFootL: ext backFootL-backFootLEnd mirror backFootR",
    "RightBackLeg: leg back/lower/right ext hipR-shinR mirror LeftBackLeg",
    "  backFootR: ext backFootR-backFootREnd mirror backFootL",
    "neck1: other front/upper/centre ext neck1-head mirror neck1",
    "  earL: ext earL1-earL2 mirror earL",
    "  earR: ext earR1-earR2 mirror earR",
    "tail1: other back/middle/centre ext tail1-tail3 mirror tail1",
    "ik excluded:",
};

// The biped with tassets: each tasset column maps to an "other" limb placed before the legs and
// mirrors the one on the other side, and no IK plane is printed for any part.
const std::vector<std::string> kTassets = {
    "pelvis pelvis",
    "spine ext spine1-chest",
    "LeftTassetL1: other back/lower/left ext TassetL1-TassetL3 mirror RightTassetR1",
    "RightTassetR1: other back/lower/right ext TassetR1-TassetR3 mirror LeftTassetL1",
    "LeftLeg: leg front/lower/left ext thighL-footL mirror RightLeg",
    "  toeL1: ext toeL1-toeL1End mirror toeR1",
    "  toeL2: ext toeL2-toeL2End mirror toeR2",
    "  toeL3: ext toeL3-toeL3End mirror toeR3",
    "  toeL4: ext toeL4-toeL4End mirror toeR4",
    "  toeL5: ext toeL5-toeL5End mirror toeR5",
    "RightLeg: leg front/lower/right ext thighR-footR mirror LeftLeg",
    "  toeR1: ext toeR1-toeR1End mirror toeL1",
    "  toeR2: ext toeR2-toeR2End mirror toeL2",
    "  toeR3: ext toeR3-toeR3End mirror toeL3",
    "  toeR4: ext toeR4-toeR4End mirror toeL4",
    "  toeR5: ext toeR5-toeR5End mirror toeL5",
    "LeftArm: arm back/upper/left aux clavicleL-upperArmL ext upperArmL-handL mirror RightArm",
    "  thumbL: ext thumbL1-thumbL3 mirror thumbR",
    "  indexL: ext indexL1-indexL3 mirror indexR",
    "  middleL: ext middleL1-middleL3 mirror middleR",
    "  ringL: ext ringL1-ringL3 mirror ringR",
    "  pinkyL: ext pinkyL1-pinkyL3 mirror pinkyR",
    "RightArm: arm back/upper/right aux clavicleR-upperArmR ext upperArmR-handR mirror LeftArm",
    "  thumbR: ext thumbR1-thumbR3 mirror thumbL",
    "  indexR: ext indexR1-indexR3 mirror indexL",
    "  middleR: ext middleR1-middleR3 mirror middleL",
    "  ringR: ext ringR1-ringR3 mirror ringL",
    "  pinkyR: ext pinkyR1-pinkyR3 mirror pinkyL",
    "neck: other back/upper/centre ext neck-headEnd mirror neck",
    "ik excluded: upperArmTwistL forearmTwistL upperArmTwistR forearmTwistR",
};

// One case of the shape test: build fills an empty skeleton, convention gives the axes it is
// mapped with, and expected is the description it must produce.
struct Shape
{
    // Also used as the gtest test name by the name generator below, so it must hold only letters,
    // digits and underscores.
    const char* name;
    std::function<void(HierarchicalSkeletonDescription&)> build;
    mvltest::AxisConvention convention;
    // Points at one of the tables above, whose static storage outlives every parameter.
    const std::vector<std::string>* expected;
};

// gtest finds this function through argument-dependent lookup and prints the shape's name in
// failure messages instead of its raw bytes.
void PrintTo(const Shape& shape, std::ostream* out)
{
    *out << shape.name;
}

class AutomaticMappingShapeTest : public mvltest::CoreTest,
                                  public ::testing::WithParamInterface<Shape>
{
};

TEST_P(AutomaticMappingShapeTest, GivesTheExpectedParts)
{
    const Shape& shape = GetParam();
    HierarchicalSkeletonDescription skeleton;
    shape.build(skeleton);
    GenericSpecificConverterMapping mapping;
    mapSkeleton(mapping, skeleton, shape.convention);
    // ASSERT stops the test here, so a refused mapping is not described.
    ASSERT_TRUE(mapping.computeAutomaticMapping(kBendFactor, kStraightAngle));
    EXPECT_EQ(describe(mapping), *shape.expected);
    // Every per-limb array has one entry per limb.
    EXPECT_EQ(mapping.getChannelMirrorSources().size(), mapping.getLimbBones().size());
    // Indexing these arrays by limb in describe relies on these sizes.
    EXPECT_EQ(mapping.getEffectorMirrorSources().size(), mapping.getLimbBones().size());
    EXPECT_EQ(mapping.getGroundHeightArray().size(), mapping.getLimbBones().size());
    EXPECT_EQ(mapping.getLimbBoneNames().size(), mapping.getLimbBones().size());
    EXPECT_EQ(mapping.getEffectorBoneNames().size(), mapping.getEffectorBones().size());
}

// BipedYUp is built and mapped with the Y-up convention and must still give kBiped; the last
// lambda turns each shape's name into the test name.
INSTANTIATE_TEST_SUITE_P(
    Shapes, AutomaticMappingShapeTest,
    ::testing::Values(Shape{"BipedZUp",
                            [](HierarchicalSkeletonDescription& s) { mvltest::buildFullBiped(s); },
                            mvltest::zUp(), &kBiped},
                      // The same biped turned to stand with Y up: the parts, and the planes in the
                      // bones' own frames, are the same.
                      Shape{"BipedYUp",
                            [](HierarchicalSkeletonDescription& s)
                            { mvltest::buildFullBiped(s, mvltest::yUp()); },
                            mvltest::yUp(), &kBiped},
                      Shape{"Quadruped", mvltest::buildQuadruped, mvltest::zUp(), &kQuadruped},
                      Shape{"LiftedTassets", mvltest::buildTassetBiped, mvltest::zUp(), &kTassets}),
    [](const ::testing::TestParamInfo<Shape>& param) { return std::string(param.param.name); });

class AutomaticMappingTest : public mvltest::CoreTest
{
protected:
    // The skeleton is local and ends with this function, so the tests reach the bones only through
    // m.getSkeletonDescription().
    void mapBiped(GenericSpecificConverterMapping& m)
    {
        HierarchicalSkeletonDescription skeleton;
        mvltest::buildFullBiped(skeleton);
        mapSkeleton(m, skeleton, mvltest::zUp());
    }
};

// ---- the same answer every time ----

/// Reverses the document order of every "children" and "bones" list below item; the "index"
/// attributes keep every list's order, so the skeleton is the same but its bones are created
/// in another order, at other addresses.
void reverseCreationOrder(mvl::DataItem& item)
{
    // Swaps from both ends towards the middle: with five children it swaps 0 with 4 and 1 with 3,
    // then stops at i = 2, j = 3; lists of zero or one child are left unchanged, and with j = 0
    // the unsigned loop test fails at once.
    for (mvl::DataItem* list : item.touchChildren("children", true))
        for (unsigned int i = 0, j = list->getChildrenCount(); i + 1 < j; ++i, --j)
            std::swap(list->touchChildAt(i), list->touchChildAt(j - 1));
}

TEST_F(AutomaticMappingTest, DependsOnTheSkeletonNotOnWhereItsBonesLive)
{
    // The reference mapping, whose parts are computed only after the reversed copy has been
    // checked.
    GenericSpecificConverterMapping original;
    mapBiped(original);
    mvl::XMLStream writer;
    mvl::DataItem document("mvmpContainer");
    // The saved document is the only way the second mapping gets the skeleton, so its bones are
    // created anew while the file is read.
    original.saveMappingXMLStream(writer, document);
    reverseCreationOrder(document);
    GenericSpecificConverterMapping reversed;
    mvl::XMLStream reader;
    // 0 means the reversed document loaded.
    ASSERT_EQ(reversed.loadMappingXMLStream(reader, document), 0);
    // The skeletons must compare equal, or a different description below would not show dependence
    // on addresses.
    ASSERT_TRUE(*reversed.getSkeletonDescription() == *original.getSkeletonDescription());

    // The left and right clavicles now lie in memory in the other order.
    auto leftFirst = [](const GenericSpecificConverterMapping& m)
    {
        const HierarchicalSkeletonDescription* s = m.getSkeletonDescription();
        // Compares the two clavicles' addresses, the one thing the reversal is meant to change.
        return s->getBone(s->findBoneIndex("clavicleL")) <
               s->getBone(s->findBoneIndex("clavicleR"));
    };
    // When the allocator kept the same relative order, the two runs would not differ in memory and
    // the test would prove nothing, so it is skipped.
    if (leftFirst(original) == leftFirst(reversed))
        GTEST_SKIP() << "the allocator placed the bones in the same order";

    ASSERT_TRUE(original.computeAutomaticMapping(kBendFactor, kStraightAngle));
    ASSERT_TRUE(reversed.computeAutomaticMapping(kBendFactor, kStraightAngle));
    EXPECT_EQ(describe(reversed), describe(original));
    // Both runs must match each other and the table, so the same wrong answer in both still fails.
    EXPECT_EQ(describe(original), kBiped);
}

TEST_F(AutomaticMappingTest, RunsAgainOnAMappingThatHasMirrorSources)
{
    // A hand-made mapping with effector mirror sources, as a loaded file has them: rebuilding
    // starts from nothing instead of stumbling over the old sources.
    GenericSpecificConverterMapping mapping;
    // The hand-made biped mapping gives five limbs once it is remapped, as the checks below count.
    mvltest::buildBipedMapping(mapping);
    // Longer per-limb lists than the new limbs need: nothing of them may stay behind.
    mapping.touchChannelMirrorSources().resize(9);
    mapping.touchEffectorMirrorSources().resize(9);
    // Entry 7 lies beyond the new limb count and carries sources, the kind of leftover a loaded
    // file has.
    mapping.touchEffectorMirrorSources()[7].allocateSources(3);
    mapping.touchGroundHeightArray().resize(9);
    ASSERT_TRUE(mapping.computeAutomaticMapping(kBendFactor, kStraightAngle));
    // The per-limb lists are cut to the new limb count, five.
    EXPECT_EQ(mapping.getChannelMirrorSources().size(), 5u);
    EXPECT_EQ(mapping.getEffectorMirrorSources().size(), 5u);
    EXPECT_EQ(mapping.getGroundHeightArray().size(), 5u);
    const std::vector<std::string> first = describe(mapping);
    // A second run over its own result must give the same description.
    ASSERT_TRUE(mapping.computeAutomaticMapping(kBendFactor, kStraightAngle));
    EXPECT_EQ(describe(mapping), first);
    EXPECT_EQ(mapping.getLimbBones().size(), 5u);
    // The blind data is not a part, so both runs leave its three entries in place.
    EXPECT_EQ(mapping.getBlindDataInfo().size(), 3u) << "what is not a part stays";

    GenericSpecificConverterMapping biped;
    mapBiped(biped);
    ASSERT_TRUE(biped.computeAutomaticMapping(kBendFactor, kStraightAngle));
    // Two runs on the biped in a row still give exactly kBiped.
    ASSERT_TRUE(biped.computeAutomaticMapping(kBendFactor, kStraightAngle));
    EXPECT_EQ(describe(biped), kBiped);
}

// ---- input it refuses ----

TEST_F(AutomaticMappingTest, RefusesWithoutChangeWhatItCannotMap)
{
    struct Case
    {
        const char* name;
        std::function<void(GenericSpecificConverterMapping&)> prepare;
        const char* message; // null: none
    };
    // Turns a skeleton builder into a prepare step; build is captured by value so the returned
    // lambda can run after this call has ended.
    auto withSkeleton = [](std::function<void(HierarchicalSkeletonDescription&)> build)
    {
        return [build](GenericSpecificConverterMapping& m)
        {
            HierarchicalSkeletonDescription s;
            build(s);
            m.duplicateHierarchicalSkeletonDescription(s);
        };
    };
    // Only the two cases with a message check the log; the single chain and the lone bone only
    // have to be refused without change.
    const Case cases[] = {
        {"no skeleton", [](GenericSpecificConverterMapping&) {},
         "The automatic mapping needs a valid skeleton description"},
        {"a single chain", withSkeleton([](auto& s) { mvltest::buildSingleChain(s); }), nullptr},
        {"one bone", withSkeleton([](auto& s) { s.addBone("only", nullptr); }), nullptr},
        {"a bone cut from the root",
         [&](GenericSpecificConverterMapping& m)
         {
             withSkeleton([](auto& s) { mvltest::buildFullBiped(s); })(m);
             // Bone 10 loses its father, which leaves the biped with a second root.
             m.touchSkeletonDescription()->touchBone(10)->setFather(nullptr);
         },
         "The automatic mapping needs a valid skeleton description"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GenericSpecificConverterMapping mapping;
        c.prepare(mapping);
        // The spine uses bones 0 and 1, so it is added only when both exist.
        if (mapping.getSkeletonDescription() != nullptr &&
            mapping.getSkeletonDescription()->getBoneCount() >= 2)
        {
            // Parts a user made by hand survive a failed attempt.
            mapping.addSpine(0, 1, false, Vector3());
            mapping.setSpineBoneName(0, "mine");
        }
        // describe reads the skeleton, so with none there is nothing to compare and only the spine
        // count is checked.
        const std::vector<std::string> before = mapping.getSkeletonDescription() != nullptr
                                                    ? describe(mapping)
                                                    : std::vector<std::string>();
        const size_t spines = mapping.getSpineBones().size();
        // The capture starts just before the call, so messages from the setup are not counted.
        mvltest::LogCapture log;
        EXPECT_FALSE(mapping.computeAutomaticMapping(kBendFactor, kStraightAngle));
        EXPECT_EQ(mapping.getSpineBones().size(), spines);
        if (mapping.getSkeletonDescription() != nullptr)
        {
            EXPECT_EQ(describe(mapping), before);
        }
        if (c.message != nullptr)
        {
            // The message must appear exactly once per refused run.
            EXPECT_EQ(log.count(c.message), 1u);
        }
    }
}

TEST_F(AutomaticMappingTest, AddLimbsIgnoresBranchesOfAnotherSkeleton)
{
    GenericSpecificConverterMapping m;
    mapBiped(m);
    HierarchicalSkeletonDescription other;
    mvltest::buildFullBiped(other);
    mvl::BoneGroup roots;
    // The first root is m's own thighL; the second is thighR of another skeleton, found by the
    // same index.
    roots.push_back(m.getSkeletonDescription()->getBone(other.findBoneIndex("thighL")));
    roots.push_back(other.getBone(other.findBoneIndex("thighR")));
    m.addLimbs(roots, Vector3(0, -1, 0), 0, 1, 0, 1, kBendFactor, kStraightAngle, false, 2);
    // One foreign root is enough for addLimbs to add no limb at all, not even for the root that
    // belongs to m.
    EXPECT_TRUE(m.getLimbBones().empty());
    // With both roots taken from m's skeleton, both legs are added.
    roots.back() = m.getSkeletonDescription()->getBone(other.findBoneIndex("thighR"));
    m.addLimbs(roots, Vector3(0, -1, 0), 0, 1, 0, 1, kBendFactor, kStraightAngle, false, 2);
    EXPECT_EQ(m.getLimbBones().size(), 2u);
}

// ---- effectors ----

TEST_F(AutomaticMappingTest, EffectorChainsStartBelowTheirLastSharedBranching)
{
    // A limb ending in a hand whose palm splits into a long and a short finger, a finger that
    // forks at its tip, a wrist bone and a bone hanging straight from the hand.
    HierarchicalSkeletonDescription s;
    HierarchicalBone* root = s.addBone("root", nullptr);
    HierarchicalBone* arm = s.addBone("arm", root, Vector3(0, 1, 0));
    HierarchicalBone* hand = s.addBone("hand", arm, Vector3(0, 1, 0));
    HierarchicalBone* palm = s.addBone("palm", hand, Vector3(0, 0.1f, 0));
    HierarchicalBone* b = s.addBone("longA", palm, Vector3(0, 0.1f, 0));
    b = s.addBone("longB", b, Vector3(0, 0.1f, 0));
    b = s.addBone("longC", b, Vector3(0, 0.1f, 0));
    s.addBone("longD", b, Vector3(0, 0.1f, 0));
    b = s.addBone("shortA", palm, Vector3(0.1f, 0.1f, 0));
    s.addBone("shortB", b, Vector3(0, 0.1f, 0));
    b = s.addBone("forkA", palm, Vector3(-0.1f, 0.1f, 0));
    b = s.addBone("forkB", b, Vector3(0, 0.1f, 0));
    s.addBone("tip1", b, Vector3(0, 0.1f, 0));
    s.addBone("tip2", b, Vector3(0, 0.1f, 0.01f));
    b = s.addBone("wrist", hand, Vector3(0, 0, -0.1f));
    s.addBone("wristEnd", b, Vector3(0, 0, -0.1f));
    s.addBone("pin", hand, Vector3(0, 0, 0.1f));
    GenericSpecificConverterMapping m;
    m.duplicateHierarchicalSkeletonDescription(s);
    // The arm runs from arm to hand with no auxiliary chain (-1, -1), and 0 is the index of the
    // new limb.
    ASSERT_EQ(m.addLimb(P::Arm, -1, -1, s.findBoneIndex("arm"), s.findBoneIndex("hand"),
                        mvl::CoronalPlaneLocation::Center, mvl::TransversePlaneLocation::Upper,
                        mvl::SagittalPlaneLocation::Left, false, false, Vector3(), Vector3()),
              0);
    // addEffectors fills added with the indices of the effectors it creates.
    mvl::PODArray<int> added;
    m.addEffectors(m.getLimbBones()[0], added);
    std::vector<std::string> effectors;
    for (const B& effector : m.getEffectorBones())
    {
        EXPECT_EQ(effector.getType(), P::Arm);
        EXPECT_EQ(effector.getSagittalLocation(), mvl::SagittalPlaneLocation::Left);
        // substr(1) drops the leading space that chains puts before every chain.
        effectors.push_back(chains(m, effector).substr(1));
    }
    // Leaves in bone order: longD, shortB, tip1, tip2, wristEnd, pin. The tips share forkB, so
    // their chains are empty; the pin hangs from the hand itself.
    const std::vector<std::string> expected = {"aux longA-longB ext longB-longD",
                                               "ext shortA-shortB", "ext wrist-wristEnd"};
    EXPECT_EQ(effectors, expected);
    // The three new effectors are numbered in the order they were added, 0 to 2.
    EXPECT_EQ(std::vector<int>(added.begin(), added.end()), (std::vector<int>{0, 1, 2}));

    // An effector made by hand that ends at the palm: chains starting below it are refused by
    // the hierarchy check, with its warning; the wrist's chain is still added.
    m.touchEffectorBones().clear();
    // This hand-made effector, hand to palm, becomes effector 0 and claims the palm for limb 0.
    ASSERT_EQ(m.addEffector(P::Arm, -1, -1, s.findBoneIndex("hand"), s.findBoneIndex("palm"), false,
                            false, Vector3(), Vector3()),
              0);
    added.clear();
    mvltest::LogCapture log;
    m.addEffectors(m.getLimbBones()[0], added);
    // Two warnings, one for each palm chain that was refused.
    EXPECT_EQ(log.count("because one of his ancester bones belong to another limb (palm belong "
                        "to the limb 0)"),
              2u);
    // Only the hand-made effector and the wrist's chain remain.
    ASSERT_EQ(m.getEffectorBones().size(), 2u);
    EXPECT_EQ(chains(m, m.getEffectorBones()[1]), " ext wrist-wristEnd");
    // Only the wrist's effector is new, at index 1 after the hand-made one.
    EXPECT_EQ(std::vector<int>(added.begin(), added.end()), (std::vector<int>{1}));
}

TEST_F(AutomaticMappingTest, AHeadWithThousandsOfLeavesGivesOneEffectorPerStrand)
{
    HierarchicalSkeletonDescription s;
    HierarchicalBone* root = s.addBone("root", nullptr);
    HierarchicalBone* neck = s.addBone("neck", root, Vector3(0, 0, 1));
    HierarchicalBone* head = s.addBone("head", neck, Vector3(0, 0, 0.2f));
    // The head gets 3000 two-bone strands, each a separate leaf under the head.
    const int strands = 3000;
    for (int i = 0; i < strands; ++i)
    {
        // i % 100 and i / 100 spread the strands on a 100 by 30 grid, so no two start at the same
        // place; strand 1234 starts at (0.034, 0.012, 0.1) from the head.
        HierarchicalBone* b = s.addBone(("hair" + std::to_string(i)).c_str(), head,
                                        Vector3(0.001f * (i % 100), 0.001f * (i / 100), 0.1f));
        s.addBone(("hairTip" + std::to_string(i)).c_str(), b, Vector3(0, 0, 0.05f));
    }
    GenericSpecificConverterMapping m;
    m.duplicateHierarchicalSkeletonDescription(s);
    // The limb's extension chain is given by the indices 1 and 2, passed directly rather than
    // looked up by name.
    ASSERT_EQ(m.addLimb(P::OtherAppendage, -1, -1, 1, 2, mvl::CoronalPlaneLocation::Center,
                        mvl::TransversePlaneLocation::Upper, mvl::SagittalPlaneLocation::Center,
                        false, false, Vector3(), Vector3()),
              0);
    mvl::PODArray<int> added;
    m.addEffectors(m.getLimbBones()[0], added);
    // One effector per strand, none dropped or merged.
    ASSERT_EQ(m.getEffectorBones().size(), static_cast<size_t>(strands));
    EXPECT_EQ(added.size(), static_cast<size_t>(strands));
    // Effectors come in strand order, so effector 1234 is the chain hair1234 to hairTip1234.
    EXPECT_EQ(boneName(m, m.getEffectorBones()[1234].getFirstBoneOfChain(B::Extension)),
              "hair1234");
    EXPECT_EQ(boneName(m, m.getEffectorBones()[1234].getLastBoneOfChain(B::Extension)),
              "hairTip1234");
}

// ---- refining a limb ----

TEST_F(AutomaticMappingTest, RefineLimbShortensAStraightLegAndExcludesItsIdleBones)
{
    // A straight leg from the hip, with a 1 mm roll bone under the knee and a bent ankle. Its
    // bending angles (0 at the ends, 1.25 rad at the ankle, 0.32 at the ball) spread by less
    // than 0.5: the leg is nearly straight, so it loses its auxiliary chain and its extension
    // runs from the hip to the bone nearest twice the hip-knee distance, the ankle.
    HierarchicalSkeletonDescription s;
    // The root sits 1 unit up, and the leg hangs from a hip 0.1 to the side.
    HierarchicalBone* root = s.addBone("root", nullptr, Vector3(0, 0, 1));
    HierarchicalBone* hip = s.addBone("hip", root, Vector3(0, 0.1f, 0));
    HierarchicalBone* b = s.addBone("thigh", hip, Vector3(0, 0, -0.1f));
    b = s.addBone("knee", b, Vector3(0, 0, -0.4f));
    // The 1 mm roll bone sits between the knee and the ankle.
    b = s.addBone("kneeRoll", b, Vector3(0, 0, -0.001f));
    HierarchicalBone* ankle = s.addBone("ankle", b, Vector3(0, 0, -0.4f));
    b = s.addBone("ball", ankle, Vector3(0.15f, 0, -0.05f));
    HierarchicalBone* toe = s.addBone("toe", b, Vector3(0.05f, 0, 0));
    GenericSpecificConverterMapping m;
    m.duplicateHierarchicalSkeletonDescription(s);
    // The leg's auxiliary chain is hip to ankle and its extension chain is ankle to toe;
    // refineLimb rewrites them in place.
    B leg(P::Leg, hip, ankle, ankle, toe, Vector3(), Vector3(), false, false);
    m.refineLimb(leg, kBendFactor, kStraightAngle);
    EXPECT_EQ(chains(m, leg), " ext hip-ankle");
    std::vector<std::string> excluded;
    for (int bone : m.getIkExcludedBones())
        excluded.push_back(boneName(m, bone));
    // Straight inner bones of hip-ankle other than the knee (nearest the middle, kept since
    // only three bones would remain), then the upper end of the 1 mm segment.
    const std::vector<std::string> expected = {"thigh", "kneeRoll", "knee"};
    EXPECT_EQ(excluded, expected);
    // The extension chain gets one roll attribute, and its far end is the ankle, checked by the
    // ankle's specific index.
    ASSERT_EQ(leg.getRollAttributes(B::Extension).size(), 1u);
    EXPECT_EQ(leg.getRollAttributes(B::Extension)[0]._farEndBoneIdx, ankle->getSpecificBoneIndex());

    // A limb without auxiliary chain is left alone.
    B plain(P::Leg, nullptr, nullptr, hip, toe, Vector3(), Vector3(), false, false);
    // A copy taken before the call, so the comparison below shows that nothing at all changed.
    const B before = plain;
    m.refineLimb(plain, kBendFactor, kStraightAngle);
    EXPECT_TRUE(plain == before);
    // Refining the plain leg adds no exclusion, and the three from the first leg stay.
    EXPECT_EQ(m.getIkExcludedBones().size(), 3u);
}

// ---- progress ----

struct EventLog : mvl::IProgressListener
{
    // Every event type in the order it arrived, so the test can check the first and the last.
    std::vector<mvl::ProgressEvent::Type::Value> types;
    unsigned int lastPercentage = 0;
    std::string failure;
    void onProgressEvent(const mvl::ProgressEvent& e) override
    {
        types.push_back(e.getType());
        // Overwritten by every event, so after the run it holds the last one's percentage.
        lastPercentage = e.getProgressPercentage();
        // The message is kept only from a Failed event.
        if (e.getType() == mvl::ProgressEvent::Type::Failed)
            failure = e.getMessage().c_str();
    }
};

TEST_F(AutomaticMappingTest, ReportsItsProgress)
{
    using Type = mvl::ProgressEvent::Type;
    {
        GenericSpecificConverterMapping m;
        mapBiped(m);
        // The smart pointer owns the progress; the mapping only gets its raw pointer for the call.
        mvl::SmartPointer<mvl::Progress> progress = new mvl::Progress("automatic mapping");
        EventLog log;
        // The listener is a stack object declared after the progress, so it is destroyed first;
        // removing it right after the call keeps the progress from reaching it once it is gone.
        progress->addListener(&log);
        ASSERT_TRUE(m.computeAutomaticMapping(kBendFactor, kStraightAngle, progress.get()));
        progress->removeListener(&log);
        ASSERT_FALSE(log.types.empty());
        EXPECT_EQ(log.types.front(), Type::Started);
        EXPECT_EQ(log.types.back(), Type::Succeeded);
        EXPECT_EQ(log.lastPercentage, 100u);
        // At least four intermediate steps must be reported between start and success.
        EXPECT_GE(std::count(log.types.begin(), log.types.end(), Type::Progressed), 4);
    }
    {
        GenericSpecificConverterMapping m;
        HierarchicalSkeletonDescription chain;
        mvltest::buildSingleChain(chain);
        m.duplicateHierarchicalSkeletonDescription(chain);
        mvl::SmartPointer<mvl::Progress> progress = new mvl::Progress("automatic mapping");
        EventLog log;
        progress->addListener(&log);
        // A single chain has no pair of branches to mirror, so the run fails, and the failure is
        // the last event, with this message.
        EXPECT_FALSE(m.computeAutomaticMapping(kBendFactor, kStraightAngle, progress.get()));
        progress->removeListener(&log);
        ASSERT_FALSE(log.types.empty());
        EXPECT_EQ(log.types.back(), Type::Failed);
        EXPECT_EQ(log.failure, "no symmetric branches");
    }
}

// Writes tests/data/animation/bipedV6.bin, the full biped without parts that the Python tests
// map automatically (see tests/data/animation/README.md). Run it by hand with
// --gtest_also_run_disabled_tests --gtest_filter='*WriteBipedMappingFile' from the source tree.
using AutomaticMappingData = mvltest::CoreTest;

// Disabled, so it runs only when asked for; the skeleton gets no parts before it is saved.
TEST_F(AutomaticMappingData, DISABLED_WriteBipedMappingFile)
{
    GenericSpecificConverterMapping m;
    HierarchicalSkeletonDescription biped;
    mvltest::buildFullBiped(biped);
    m.duplicateHierarchicalSkeletonDescription(biped);
    // MVL_TEST_DATA_DIR is a string literal joined with the file name at compile time, and 0 means
    // the file was written.
    EXPECT_EQ(m.saveMapping(MVL_TEST_DATA_DIR "/animation/bipedV6.bin"), 0);
}

} // namespace
