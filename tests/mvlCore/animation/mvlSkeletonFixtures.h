// Skeletons of real shapes for the automatic mapping, ragdoll and posture tests and benchmarks:
// a biped with fingers and toes (Z up, or the same rotated to Y up), a quadruped with neck, ears
// and tail, a single chain, a biped with a lifted pair of appendages, and a many-legged creature
// of any size. Distances in metres; bones are numbered in the order they are listed here.
#pragma once

#include "mvlCore/animation/mvlHierarchicalSkeletonDescription.h"
#include "mvlCore/math/types/mvlQuaternion.h"
#include "mvlCore/math/types/mvlVector3.h"

#include <string>

namespace mvltest
{

/// Axes of a fixture's space: the mapping's up and front axes, and the rotation applied to the
/// root so that a skeleton drawn with Z up and X front stands in that space.
struct AxisConvention
{
    mvl::Vector3 up;
    mvl::Vector3 front;
    mvl::Quaternion rootRotation;
};

/// Z up, X front, Y to the left.
inline AxisConvention zUp()
{
    return {mvl::Vector3(0, 0, 1), mvl::Vector3(1, 0, 0), mvl::Quaternion()};
}

/// Y up, Z front, X to the left: the Z-up drawing turned by the rotation that takes X to Z, Y to
/// X and Z to Y (a third of a turn about -(1, 1, 1)).
inline AxisConvention yUp()
{
    return {mvl::Vector3(0, 1, 0), mvl::Vector3(0, 0, 1),
            mvl::Quaternion(-0.5f, -0.5f, -0.5f, 0.5f)};
}

namespace detail
{

inline std::string sided(const char* name, int side)
{
    return std::string(name) + (side > 0 ? "L" : "R");
}

inline mvl::HierarchicalBone* add(mvl::HierarchicalSkeletonDescription& s, const std::string& name,
                                  mvl::HierarchicalBone* father, float x, float y, float z)
{
    return s.addBone(name.c_str(), father, mvl::Vector3(x, y, z));
}

inline mvl::HierarchicalBone* addRoot(mvl::HierarchicalSkeletonDescription& s, const char* name,
                                      const mvl::Vector3& position,
                                      const AxisConvention& convention)
{
    mvl::HierarchicalBone* root =
        s.addBone(name, nullptr, convention.rootRotation * position, convention.rootRotation);
    return root;
}

/// Torso, neck and head of the biped; returns the chest.
inline mvl::HierarchicalBone* addBipedTorso(mvl::HierarchicalSkeletonDescription& s,
                                            mvl::HierarchicalBone* pelvis)
{
    mvl::HierarchicalBone* b = add(s, "spine1", pelvis, 0, 0, 0.1f);
    b = add(s, "spine2", b, 0, 0, 0.12f);
    mvl::HierarchicalBone* chest = add(s, "chest", b, 0, 0, 0.12f);
    b = add(s, "neck", chest, 0, 0, 0.12f);
    b = add(s, "head", b, 0, 0, 0.1f);
    add(s, "headEnd", b, 0, 0, 0.18f);
    return chest;
}

/// Clavicle, upper arm, forearm (each with a twist bone), hand and five three-bone fingers on one
/// side (+1 left), the arm hanging at 45 degrees with the elbow slightly bent.
inline void addBipedArm(mvl::HierarchicalSkeletonDescription& s, mvl::HierarchicalBone* chest,
                        int side)
{
    const float y = static_cast<float>(side);
    mvl::HierarchicalBone* b = add(s, sided("clavicle", side), chest, 0.02f, 0.04f * y, 0.1f);
    b = add(s, sided("upperArm", side), b, 0, 0.14f * y, 0);
    b = add(s, sided("upperArmTwist", side), b, 0, 0.1f * y, -0.1f);
    b = add(s, sided("forearm", side), b, 0, 0.1f * y, -0.1f);
    b = add(s, sided("forearmTwist", side), b, -0.01f, 0.09f * y, -0.09f);
    mvl::HierarchicalBone* hand = add(s, sided("hand", side), b, 0.01f, 0.09f * y, -0.09f);
    struct Finger
    {
        const char* name;
        float front, along, down;
    };
    const Finger fingers[] = {{"thumb", 0.03f, 0.02f, 0.02f},
                              {"index", 0.02f, 0.07f, 0},
                              {"middle", 0, 0.075f, 0},
                              {"ring", -0.02f, 0.07f, 0},
                              {"pinky", -0.04f, 0.06f, 0}};
    for (const Finger& f : fingers)
    {
        // Along the hand: (0, y, -1) / sqrt(2); fingers bones 3.5 and 3 cm long.
        const std::string name = sided(f.name, side);
        b = add(s, name + "1", hand, f.front, (f.along + f.down) * y, -f.along + f.down);
        b = add(s, name + "2", b, 0, 0.025f * y, -0.025f);
        add(s, name + "3", b, 0, 0.02f * y, -0.02f);
    }
}

/// Thigh, shin, foot and five two-bone toes on one side (+1 left).
inline void addBipedLeg(mvl::HierarchicalSkeletonDescription& s, mvl::HierarchicalBone* pelvis,
                        int side)
{
    const float y = static_cast<float>(side);
    mvl::HierarchicalBone* b = add(s, sided("thigh", side), pelvis, 0, 0.1f * y, -0.05f);
    b = add(s, sided("shin", side), b, 0.02f, 0, -0.45f);
    mvl::HierarchicalBone* foot = add(s, sided("foot", side), b, -0.02f, 0, -0.42f);
    for (int t = 1; t <= 5; ++t)
    {
        const std::string name = sided("toe", side) + std::to_string(t);
        b = add(s, name, foot, 0.14f, (0.06f - 0.012f * t) * y, -0.06f);
        add(s, name + "End", b, 0.03f, 0, 0);
    }
}

} // namespace detail

/// A biped of 75 bones, drawn with Z up, X front and its left at +Y, standing in `convention`:
///   0 pelvis (1 m above the ground); 1 spine1, 2 spine2, 3 chest, 4 neck, 5 head, 6 headEnd;
///   7 … 27 the left arm: clavicleL, upperArmL, upperArmTwistL, forearmL, forearmTwistL, handL,
///     then thumbL1-3, indexL1-3, middleL1-3, ringL1-3, pinkyL1-3 (below the hand);
///   28 … 48 the right arm, the same with R;
///   49 … 61 the left leg: thighL, shinL, footL, then toeL1, toeL1End … toeL5, toeL5End;
///   62 … 74 the right leg.
inline void buildFullBiped(mvl::HierarchicalSkeletonDescription& s,
                           const AxisConvention& convention = zUp())
{
    s.clear();
    s.setName("biped");
    mvl::HierarchicalBone* pelvis =
        detail::addRoot(s, "pelvis", mvl::Vector3(0, 0, 1.0f), convention);
    mvl::HierarchicalBone* chest = detail::addBipedTorso(s, pelvis);
    detail::addBipedArm(s, chest, +1);
    detail::addBipedArm(s, chest, -1);
    detail::addBipedLeg(s, pelvis, +1);
    detail::addBipedLeg(s, pelvis, -1);
    s.initSortedBones();
}

/// The biped with a pair of four-bone tassets hanging from the pelvis to 0.2 m above the ground,
/// bones 75 … 78 (TassetL1-4) and 79 … 82 (TassetR1-4).
inline void buildTassetBiped(mvl::HierarchicalSkeletonDescription& s)
{
    buildFullBiped(s);
    s.setName("tassets");
    mvl::HierarchicalBone* pelvis = s.touchBone(0);
    for (int side : {+1, -1})
    {
        const float y = static_cast<float>(side);
        const std::string name = detail::sided("Tasset", side);
        mvl::HierarchicalBone* b = detail::add(s, name + "1", pelvis, 0.05f, 0.15f * y, -0.25f);
        b = detail::add(s, name + "2", b, 0, 0, -0.2f);
        b = detail::add(s, name + "3", b, 0, 0, -0.2f);
        detail::add(s, name + "4", b, 0, 0, -0.15f);
    }
    s.initSortedBones();
}

/// A four-legged animal of 36 bones, Z up, X front, left at +Y:
///   0 pelvis; 1 spine1, 2 spine2, 3 chest; 4 neck1, 5 neck2, 6 head;
///   7 earL1, 8 earL2, 9 earR1, 10 earR2, 11 muzzle (below the head);
///   12 … 15 tail1-4 (below the pelvis);
///   16 … 20 front left leg: scapulaL, upperLegL, lowerLegL, frontFootL, frontFootLEnd (below
///   the chest); 21 … 25 front right leg; 26 … 30 back left leg: hipL, thighL, shinL, backFootL,
///   backFootLEnd (below the pelvis); 31 … 35 back right leg.
inline void buildQuadruped(mvl::HierarchicalSkeletonDescription& s)
{
    using detail::add;
    using detail::sided;
    s.clear();
    s.setName("quadruped");
    mvl::HierarchicalBone* pelvis =
        detail::addRoot(s, "pelvis", mvl::Vector3(-0.45f, 0, 1.0f), zUp());
    mvl::HierarchicalBone* b = add(s, "spine1", pelvis, 0.2f, 0, 0.02f);
    b = add(s, "spine2", b, 0.2f, 0, 0.02f);
    mvl::HierarchicalBone* chest = add(s, "chest", b, 0.25f, 0, 0.03f);
    b = add(s, "neck1", chest, 0.15f, 0, 0.12f);
    b = add(s, "neck2", b, 0.1f, 0, 0.15f);
    mvl::HierarchicalBone* head = add(s, "head", b, 0.08f, 0, 0.1f);
    for (int side : {+1, -1})
    {
        const float y = static_cast<float>(side);
        b = add(s, sided("ear", side) + "1", head, -0.03f, 0.05f * y, 0.08f);
        add(s, sided("ear", side) + "2", b, -0.01f, 0.01f * y, 0.1f);
    }
    add(s, "muzzle", head, 0.15f, 0, -0.05f);
    b = add(s, "tail1", pelvis, -0.1f, 0, 0);
    b = add(s, "tail2", b, -0.15f, 0, -0.03f);
    b = add(s, "tail3", b, -0.15f, 0, -0.05f);
    add(s, "tail4", b, -0.12f, 0, -0.06f);
    // Front legs below the chest, back legs below the pelvis: five bones each, the knee bent
    // forward in front and backward behind.
    struct Leg
    {
        mvl::HierarchicalBone* holder;
        const char* names[4];
        float knee;
    };
    const Leg legs[] = {{chest, {"scapula", "upperLeg", "lowerLeg", "frontFoot"}, -0.02f},
                        {pelvis, {"hip", "thigh", "shin", "backFoot"}, -0.08f}};
    for (const Leg& leg : legs)
    {
        for (int side : {+1, -1})
        {
            const float y = static_cast<float>(side);
            b = add(s, sided(leg.names[0], side), leg.holder, 0.02f, 0.12f * y, -0.1f);
            b = add(s, sided(leg.names[1], side), b, 0.03f, 0, -0.3f);
            b = add(s, sided(leg.names[2], side), b, leg.knee, 0, -0.3f);
            b = add(s, sided(leg.names[3], side), b, 0.02f, 0, -0.2f);
            add(s, sided(leg.names[3], side) + "End", b, 0.04f, 0, -0.08f);
        }
    }
    s.initSortedBones();
}

/// A root and a straight chain of `length` bones above it.
inline void buildSingleChain(mvl::HierarchicalSkeletonDescription& s, int length = 5)
{
    s.clear();
    s.setName("chain");
    mvl::HierarchicalBone* b = s.addBone("root", nullptr, mvl::Vector3(0, 0, 1));
    for (int i = 1; i <= length; ++i)
        b = detail::add(s, "link" + std::to_string(i), b, 0, 0, 0.2f);
    s.initSortedBones();
}

/// A many-legged creature: a body of `segments` bones in a row along -X from the root, each
/// segment carrying a pair of legs of `legBones` bones with a three-toed foot, plus a head with
/// a pair of antennae. 8 + segments * (1 + 2 * (legBones + 6)) bones; 60 segments of 10-bone
/// legs give 1,988.
inline void buildCreature(mvl::HierarchicalSkeletonDescription& s, int segments, int legBones)
{
    using detail::add;
    s.clear();
    s.setName("creature");
    mvl::HierarchicalBone* root = s.addBone("root", nullptr, mvl::Vector3(0, 0, 0.5f));
    mvl::HierarchicalBone* head = add(s, "head", root, 0.1f, 0, 0.05f);
    for (int side : {+1, -1})
    {
        const float y = static_cast<float>(side);
        mvl::HierarchicalBone* b =
            add(s, detail::sided("antenna", side) + "1", head, 0.05f, 0.03f * y, 0.05f);
        b = add(s, detail::sided("antenna", side) + "2", b, 0.05f, 0.02f * y, 0.05f);
        add(s, detail::sided("antenna", side) + "3", b, 0.05f, 0.02f * y, 0.05f);
    }
    mvl::HierarchicalBone* segment = root;
    for (int k = 0; k < segments; ++k)
    {
        segment = add(s, "segment" + std::to_string(k), segment, -0.1f, 0, 0);
        for (int side : {+1, -1})
        {
            const float y = static_cast<float>(side);
            const std::string leg = detail::sided("leg", side) + std::to_string(k) + "_";
            mvl::HierarchicalBone* b = add(s, leg + "0", segment, 0, 0.05f * y, 0);
            for (int j = 1; j < legBones; ++j)
                b = add(s, leg + std::to_string(j), b, 0, 0.04f * y,
                        j < legBones / 2 ? 0.01f : -0.1f);
            for (int t = 0; t < 3; ++t)
            {
                mvl::HierarchicalBone* toe =
                    add(s, leg + "toe" + std::to_string(t), b, 0.02f * (t - 1), 0.02f * y, -0.01f);
                add(s, leg + "toe" + std::to_string(t) + "End", toe, 0.01f * (t - 1), 0.01f * y, 0);
            }
        }
    }
    s.initSortedBones();
}

} // namespace mvltest
