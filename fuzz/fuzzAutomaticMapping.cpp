// Fuzzes the automatic mapping, the automatic ragdoll and the postures on skeletons of any shape
// built from the input: they never crash, hang or leak, every part they make names bones of the
// skeleton, a second run gives the same parts, and a posture from identity rest-relative
// orientations is the rest pose.
//
// Input: byte 0 picks the up and front axes (any pair of the six signed unit axes, parallel
// ones too), byte 1 the bend factor, byte 2 the straight angle; then five bytes per bone:
// father (modulo the bone's index, so fathers come first), x, y, z (signed, sixteenths) and a
// rotation among eight.
#include "mvlCore/animation/mvlGenericSpecificConverterMapping.h"
#include "mvlCore/animation/mvlSpecificPosture.h"
#include "mvlCore/mvlCoreLifecycle.h"
#include "mvlCore/system/log/mvlLog.h"
#include "mvlCore/system/memory/mvlMemoryAllocator.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{

using mvl::GenericSpecificConverterBone;
using mvl::GenericSpecificConverterMapping;
using mvl::Quaternion;
using mvl::Vector3;

struct Library
{
    Library()
    {
        mvl::useCoreDefaultAllocator();
        mvl::initCore();
        mvl::getLog()->setVerbosity(mvl::Log::Core, mvl::Log::Error);
    }
};

const Vector3 kAxes[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
const float h = 0.70710677f;
const Quaternion kRotations[8] = {
    {0, 0, 0, 1}, {h, 0, 0, h}, {0, h, 0, h}, {0, 0, h, h},
    {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0.5f, 0.5f, 0.5f, 0.5f}};

void check(bool condition)
{
    if (!condition)
        abort();
}

/// Every chain end names a bone of the skeleton or none.
void checkParts(const GenericSpecificConverterMapping& m)
{
    const int n = static_cast<int>(m.getSkeletonDescription()->getBoneCount());
    for (const mvl::Array<GenericSpecificConverterBone>* parts :
         {&m.getSpineBones(), &m.getLimbBones(), &m.getEffectorBones()})
        for (const GenericSpecificConverterBone& part : *parts)
            for (unsigned int chain = 0; chain < 2; ++chain)
                check(part.getFirstBoneOfChain(chain) >= -1 &&
                      part.getFirstBoneOfChain(chain) < n && part.getLastBoneOfChain(chain) >= -1 &&
                      part.getLastBoneOfChain(chain) < n);
    for (int bone : m.getIkExcludedBones())
        check(bone >= 0 && bone < n);
    check(m.getPelvisBoneIndex() >= -1 && m.getPelvisBoneIndex() < n);
}

bool sameParts(const mvl::Array<GenericSpecificConverterBone>& a,
               const mvl::Array<GenericSpecificConverterBone>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Library library;
    if (size < 3)
        return 0;
    const size_t count = std::min<size_t>((size - 3) / 5, 1024);
    if (count == 0)
        return 0;
    mvl::HierarchicalSkeletonDescription skeleton;
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t* b = data + 3 + 5 * i;
        mvl::HierarchicalBone* father = i == 0 ? nullptr : skeleton.touchBone(b[0] % i);
        const Vector3 position(static_cast<int8_t>(b[1]) / 16.0f, static_cast<int8_t>(b[2]) / 16.0f,
                               static_cast<int8_t>(b[3]) / 16.0f);
        skeleton.addBone("bone", father, position, kRotations[b[4] % 8]);
    }
    skeleton.initSortedBones();

    GenericSpecificConverterMapping mapping;
    mapping.duplicateHierarchicalSkeletonDescription(skeleton);
    mapping.setUpAxis(kAxes[data[0] % 6]);
    mapping.setFrontAxis(kAxes[(data[0] / 6) % 6]);
    const float bendFactor = data[1] / 64.0f;
    const float straightAngle = data[2] / 256.0f;
    const bool mapped = mapping.computeAutomaticMapping(bendFactor, straightAngle);
    checkParts(mapping);
    const size_t limbs = mapping.getLimbBones().size();
    if (mapped)
    {
        check(mapping.getChannelMirrorSources().size() == limbs);
        check(mapping.getEffectorMirrorSources().size() == limbs);
        check(mapping.getGroundHeightArray().size() == limbs);
        for (int source : mapping.getChannelMirrorSources())
            check(source >= -1 && source < static_cast<int>(limbs));
    }
    mapping.checkSkeletonMapping(nullptr);

    // The same skeleton gives the same parts.
    GenericSpecificConverterMapping again;
    again.duplicateHierarchicalSkeletonDescription(skeleton);
    again.setUpAxis(mapping.getUpAxis());
    again.setFrontAxis(mapping.getFrontAxis());
    check(again.computeAutomaticMapping(bendFactor, straightAngle) == mapped);
    check(sameParts(again.getSpineBones(), mapping.getSpineBones()) &&
          sameParts(again.getLimbBones(), mapping.getLimbBones()) &&
          sameParts(again.getEffectorBones(), mapping.getEffectorBones()));

    check(mapping.autoConfigureRagdoll(true));
    check(mapping.autoConfigureRagdoll(false));
    check(mapping.computeAutomaticBoneConfigurationSizes(true, 0.3f));
    mvl::PODArray<int> bodies;
    mvl::PODArray<int> boneBodies;
    const int bodyCount = GenericSpecificConverterMapping::findRigidBodiesBoneCorrespondances(
        bodies, boneBodies, &mapping);
    check(bodyCount >= 0 && static_cast<size_t>(bodyCount) == bodies.size() &&
          boneBodies.size() == count);

    const mvl::Array<mvl::HierarchicalBone*>& bones = mapping.getSkeletonDescription()->getBones();
    std::vector<Quaternion> identity(count);
    const mvl::HierarchicalBone* root = mapping.getSkeletonDescription()->getRootBone();
    mvl::SpecificPosture fromRelative;
    fromRelative.initFromRestRelativesOrientation(bones, root->getWorldPosUnscaled(),
                                                  root->getWorldOri(), identity.data(), 1.0f);
    mvl::SpecificPosture rest;
    rest.initFromSkeleton(bones, 1.0f);
    check(fromRelative == rest);
    return 0;
}
