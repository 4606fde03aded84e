// GenericSpecificConverterMapping: the automatic ragdoll (which bones get rigid bodies, their
// sizes, the joint limits) and the ordered list of rigid bodies.
#include "mvlCore/animation/mvlAutomaticSetupPrivate.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMapping.h"
#include "mvlCore/math/types/mvlMathDefs.h"
#include "mvlCore/system/log/mvlLog.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace mvl
{

namespace
{

using Part = GenericSpecificConverterBone;

/// Degrees per radian, as the joint limits are stored.
constexpr float kDegreesPerRadian = 57.29578f;

/// The first and last bones of a chain of `part`; false when one of them is missing.
bool chainEnds(const HierarchicalSkeletonDescription& skeleton, const Part& part,
               unsigned int chain, const HierarchicalBone*& first, const HierarchicalBone*& last)
{
    // Either end being null makes the chain unusable for the callers.
    first = skeleton.getBone(part.getFirstBoneOfChain(chain));
    last = skeleton.getBone(part.getLastBoneOfChain(chain));
    return first != nullptr && last != nullptr;
}

/// Visits the bones of a chain of `part` from its last bone up through the fathers, stopping
/// before the father of its first bone (or after a bone without father), at most as many bones
/// as the skeleton has; `visit` returns false to stop early. False when the chain lacks an end.
template <class Visit>
bool walkUpChain(const HierarchicalSkeletonDescription& skeleton, const Part& part,
                 unsigned int chain, Visit visit)
{
    const HierarchicalBone* first = nullptr;
    const HierarchicalBone* last = nullptr;
    if (!chainEnds(skeleton, part, chain, first, last))
        return false;
    // stop is null when the first bone has no father, and then the walk runs to the root. For
    // example, with first = 2 (father 1) and last = 5 along 5→4→3→2, the bones 5, 4, 3 and 2 are
    // visited. The count bound ends the walk after as many bones as the skeleton has, even if the
    // father links loop.
    const HierarchicalBone* stop = first->getFather();
    size_t count = 0;
    for (const HierarchicalBone* b = last;
         b != nullptr && b != stop && count < skeleton.getBoneCount(); b = b->getFather(), ++count)
        if (!visit(b))
            break;
    return true;
}

/// The domain of the ragdoll functions: a skeleton, a pelvis in it, one configuration per bone.
bool ragdollDomain(const HierarchicalSkeletonDescription* skeleton, int pelvis,
                   size_t configurations)
{
    // The index-order check matters because the ragdoll code indexes _boneConfigurations with each
    // bone's getSpecificBoneIndex.
    if (skeleton == nullptr)
    {
        MVL_LOG_WARNING("The ragdoll cannot be configured without a skeleton description.");
        return false;
    }
    if (!automaticDetail::bonesInIndexOrder(*skeleton))
    {
        MVL_LOG_WARNING("The ragdoll cannot be configured: the bones of the skeleton description "
                        "are not listed in index order.");
        return false;
    }
    if (skeleton->getBone(pelvis) == nullptr)
    {
        MVL_LOG_WARNING("The ragdoll cannot be configured without a pelvis bone.");
        return false;
    }
    if (configurations != skeleton->getBoneCount())
    {
        MVL_LOG_WARNING("The ragdoll cannot be configured: there are "
                        << configurations << " bone configurations for " << skeleton->getBoneCount()
                        << " bones.");
        return false;
    }
    return true;
}

/// Per bone, whether it is excluded from IK.
std::vector<char> excludedBones(const PODArray<int>& excluded, size_t boneCount)
{
    // A vector of char gives one addressable flag per bone. Indices outside 0 to boneCount-1 are
    // ignored.
    std::vector<char> marks(boneCount, 0);
    for (int bone : excluded)
        if (bone >= 0 && static_cast<size_t>(bone) < boneCount)
            marks[bone] = 1;
    return marks;
}

/// The joint limits of one part's chains (see computeAutomaticJointLimits).
void limitPart(Array<BonePhysicConfiguration>& configurations,
               const HierarchicalSkeletonDescription& skeleton, const Vector3& up, const Part& part,
               float bendRange, float auxiliaryEndLimit, float extensionEndLimit,
               const std::vector<char>& excluded)
{
    // Chain 0 takes auxiliaryEndLimit and chain 1 takes extensionEndLimit.
    for (unsigned int chain = 0; chain < 2; ++chain)
    {
        PODArray<const HierarchicalBone*> bones;
        GenericSpecificConverterMapping::buildBoneChain(bones, skeleton.getBones(), part,
                                                        static_cast<int>(chain), false);
        if (bones.empty())
            continue;
        // A stored plane with a squared length under 0.001 counts as unset and is computed from
        // the chain's bones.
        Vector3 plane = part.getIkNomalPlane(chain);
        if (plane.squaredLength() < 0.001f)
            plane = GenericSpecificConverterMapping::computeIkNormalPlane(bones, up);

        // Inner bones bend one way about each axis, in proportion to the plane's component.
        for (size_t k = 1; k + 1 < bones.size(); ++k)
        {
            // Only inner bones are handled here. For a 4-bone chain, k is 1 and 2, and the two end
            // bones are set after this loop.
            const int bone = bones[k]->getSpecificBoneIndex();
            BonePhysicConfiguration& c = configurations[bone];
            // An IK-excluded inner bone gets zero limits on both sides.
            if (excluded[bone])
            {
                c._jointAngularLowerLimit = Vector3();
                c._jointAngularUpperLimit = Vector3();
                continue;
            }
            const float n[3] = {plane.x, plane.y, plane.z};
            float lower[3];
            float upper[3];
            for (int axis = 0; axis < 3; ++axis)
            {
                // The limit is signed by the plane component. For example, with n = (0, -1, 0) and
                // bendRange π, the y axis gets a = -180, so the lower limit is -180 and the upper
                // limit 0. The x and z axes stay 0.
                const float a = n[axis] * kDegreesPerRadian * bendRange;
                lower[axis] = n[axis] < 0.0f ? a : 0.0f;
                upper[axis] = n[axis] < 0.0f ? 0.0f : a;
            }
            c._jointAngularLowerLimit = Vector3(lower[0], lower[1], lower[2]);
            c._jointAngularUpperLimit = Vector3(upper[0], upper[1], upper[2]);
        }

        // The end limit is converted to degrees. For example, kHalfPi gives ±90 about every axis.
        const float limit =
            (chain == 0 ? auxiliaryEndLimit : extensionEndLimit) * kDegreesPerRadian;
        // The ends are set after the inner bones, so they override any inner value. For a
        // single-bone chain, the front and the back are the same bone.
        for (const HierarchicalBone* end : {bones.front(), bones.back()})
        {
            BonePhysicConfiguration& c = configurations[end->getSpecificBoneIndex()];
            c._jointAngularLowerLimit = Vector3(-limit, -limit, -limit);
            c._jointAngularUpperLimit = Vector3(limit, limit, limit);
        }
    }
}

} // namespace

// With reset, every configuration is cleared and bodies are placed along the limbs and spine ends.
// Without reset, existing bodies are kept and only the pelvis may be added. In both cases the
// sizes are recomputed, and the joint limits are recomputed only with reset.
bool GenericSpecificConverterMapping::autoConfigureRagdoll(bool reset)
{
    if (!ragdollDomain(_skeletonDescription, _pelvisBoneIndex, _boneConfigurations.size()))
        return false;
    const HierarchicalSkeletonDescription& skeleton = *_skeletonDescription;
    const size_t boneCount = skeleton.getBoneCount();
    if (reset)
    {
        for (BonePhysicConfiguration& configuration : _boneConfigurations)
        {
            configuration = BonePhysicConfiguration();
            configuration._inUse = false;
        }
    }

    // Mean half width of the body: how far the limbs that sit on a side start from the pelvis.
    const Vector3 side = _upAxis.cross(_frontAxis);
    // The pelvis is known to exist because ragdollDomain already checked it.
    const HierarchicalBone* pelvis = skeleton.getBone(_pelvisBoneIndex);
    const Vector3 pelvisPosition = pelvis->getWorldPosUnscaled();
    float widthSum = 0.0f;
    int widthCount = 0;
    for (const Part& limb : _limbBones)
    {
        if (limb.getSagittalLocation() == SagittalPlaneLocation::Center)
            continue;
        const HierarchicalBone* root = skeleton.getBone(limb.getFirstBoneOfChain(Part::Auxiliary));
        if (root == nullptr)
            root = skeleton.getBone(limb.getFirstBoneOfChain(Part::Extension));
        if (root == nullptr)
            continue;
        // The distance is taken along the side axis only. For example, limb roots at x = 0.2 and x
        // = -0.2 from the pelvis, with the side axis along x, give a width of 0.2.
        const float d = std::fabs((root->getWorldPosUnscaled() - pelvisPosition).dot(side));
        if (d > 0.0f)
        {
            widthSum += d;
            ++widthCount;
        }
    }
    // Without any side limb the width is 0, and the pelvis then gets automatic dimensions below.
    const float width = widthCount > 0 ? widthSum / static_cast<float>(widthCount) : 0.0f;

    const std::vector<char> excluded = excludedBones(_ikExcludedBones, boneCount);
    auto enable = [this](const HierarchicalBone* b)
    {
        BonePhysicConfiguration& configuration = _boneConfigurations[b->getSpecificBoneIndex()];
        configuration._inUse = true;
        configuration._automaticDimensions = true;
    };
    if (reset)
    {
        // Rigid bodies along each limb's extension chain, unless a bone of it already has one
        // (a bone shared with an earlier limb): then the limb gets none.
        for (const Part& limb : _limbBones)
        {
            std::vector<const HierarchicalBone*> collected;
            bool shared = false;
            // The walk runs from the last extension bone upward and stops at the first bone
            // already in use. Excluded bones are skipped but do not stop the walk.
            const bool walked = walkUpChain(skeleton, limb, Part::Extension,
                                            [&](const HierarchicalBone* b)
                                            {
                                                const int i = b->getSpecificBoneIndex();
                                                shared = _boneConfigurations[i]._inUse;
                                                if (!shared && !excluded[i])
                                                    collected.push_back(b);
                                                return !shared;
                                            });
            // walked is false when a chain end is missing, and such a limb gets no bodies.
            if (walked && !shared)
                for (const HierarchicalBone* b : collected)
                    enable(b);
        }
        for (const Part& spine : _spineBones)
        {
            const HierarchicalBone* first = nullptr;
            const HierarchicalBone* last = nullptr;
            if (!chainEnds(skeleton, spine, Part::Extension, first, last))
                continue;
            // A spine gets bodies only at the two ends of its extension chain.
            enable(first);
            enable(last);
        }
    }

    // The pelvis always ends up in use. A pelvis that was already in use keeps its dimensions.
    BonePhysicConfiguration& pelvisConfiguration = _boneConfigurations[_pelvisBoneIndex];
    if (!pelvisConfiguration._inUse)
    {
        pelvisConfiguration._inUse = true;
        if (width > 0.0f)
        {
            pelvisConfiguration._halfExtents = Vector3(width, width, width);
            pelvisConfiguration._automaticDimensions = false;
        }
        else
            pelvisConfiguration._automaticDimensions = true;
    }

    // With all false, only bodies flagged with automatic dimensions are resized, using a width
    // ratio of 0.3.
    computeAutomaticBoneConfigurationSizes(false, 0.3f);
    if (reset)
        computeAutomaticJointLimits();
    return true;
}

// reach is the largest distance of any bone from the pelvis. A bone with children gets a half
// length equal to half the mean distance to its targets. A leaf bone takes its father's width, or
// 4% of reach when the father's width is under 1e-5. For example, one target 0.4 away with ratio
// 0.3 gives (0.06, 0.06, 0.2).
bool GenericSpecificConverterMapping::computeAutomaticBoneConfigurationSizes(bool all, float ratio)
{
    if (!ragdollDomain(_skeletonDescription, _pelvisBoneIndex, _boneConfigurations.size()))
        return false;
    const HierarchicalSkeletonDescription& skeleton = *_skeletonDescription;
    const size_t boneCount = skeleton.getBoneCount();
    const Vector3 pelvisPosition = skeleton.getBone(_pelvisBoneIndex)->getWorldPosUnscaled();
    float reach = 0.0f;
    for (const HierarchicalBone* bone : skeleton.getBones())
        reach = std::max(reach, (bone->getWorldPosUnscaled() - pelvisPosition).length());

    for (size_t i = 0; i < boneCount; ++i)
    {
        BonePhysicConfiguration& configuration = _boneConfigurations[i];
        if (!all && !configuration._automaticDimensions)
            continue;
        const HierarchicalBone* bone = skeleton.getBone(static_cast<int>(i));
        const Vector3 position = bone->getWorldPosUnscaled();
        const Array<HierarchicalBone*>& children = bone->getChildren();
        if (!children.empty())
        {
            // Towards the next rigid body down each child's first-child line (the child itself
            // when there is none).
            float sum = 0.0f;
            for (const HierarchicalBone* child : children)
            {
                const HierarchicalBone* target = child;
                size_t steps = 0;
                // The step bound ends the descent after boneCount bones.
                for (const HierarchicalBone* b = child; b != nullptr && steps < boneCount;
                     b = b->getChildren().empty() ? nullptr : b->getChildren()[0], ++steps)
                {
                    // The child itself is tested first. If nothing below it is in use, the target
                    // stays the child.
                    if (_boneConfigurations[b->getSpecificBoneIndex()]._inUse)
                    {
                        target = b;
                        break;
                    }
                }
                sum += (target->getWorldPosUnscaled() - position).length();
            }
            const float h = 0.5f * (sum / static_cast<float>(children.size()));
            configuration._halfExtents = Vector3(ratio * h, ratio * h, h);
        }
        else
        {
            const HierarchicalBone* father = bone->getFather();
            float h = 0.04f * reach;
            if (father != nullptr)
            {
                // This reads the father's x half extent as it stands at this point in the index
                // loop.
                const float fatherWidth =
                    _boneConfigurations[father->getSpecificBoneIndex()]._halfExtents.x;
                if (fatherWidth >= 1e-5f)
                    h = fatherWidth;
            }
            configuration._halfExtents = Vector3(h, h, h);
        }
    }

    BonePhysicConfiguration& pelvis = _boneConfigurations[_pelvisBoneIndex];
    // The pelvis becomes a cube with the side of its half length.
    if (all || pelvis._automaticDimensions)
        pelvis._halfExtents.x = pelvis._halfExtents.y = pelvis._halfExtents.z;

    for (const Part& spine : _spineBones)
        walkUpChain(skeleton, spine, Part::Extension,
                    [&](const HierarchicalBone* b)
                    {
                        // Spine chain bones get a width of half their half length.
                        BonePhysicConfiguration& c = _boneConfigurations[b->getSpecificBoneIndex()];
                        if (all || c._automaticDimensions)
                            c._halfExtents.x = c._halfExtents.y = 0.5f * c._halfExtents.z;
                        return true;
                    });

    // For cylinders, capsules and spheres only the radius (x) and the half length (z) count.
    for (BonePhysicConfiguration& configuration : _boneConfigurations)
    {
        // These reset the unused components whatever the code above computed.
        switch (configuration._bodyShape)
        {
        case BodyShape::Cylinder:
        case BodyShape::Capsule:
            configuration._halfExtents.y = 0.0f;
            break;
        case BodyShape::Sphere:
            configuration._halfExtents.y = 0.0f;
            configuration._halfExtents.z = 0.0f;
            break;
        default:
            break;
        }
    }
    return true;
}

bool GenericSpecificConverterMapping::computeAutomaticJointLimits()
{
    if (!ragdollDomain(_skeletonDescription, _pelvisBoneIndex, _boneConfigurations.size()))
        return false;
    const HierarchicalSkeletonDescription& skeleton = *_skeletonDescription;
    const std::vector<char> excluded = excludedBones(_ikExcludedBones, skeleton.getBoneCount());
    // Spines bend up to 90° at inner bones, and limbs and effectors up to 180°. All auxiliary ends
    // get 0, which locks them. Extension ends get ±45° for spines and ±90° for the others.
    for (const Part& spine : _spineBones)
        limitPart(_boneConfigurations, skeleton, _upAxis, spine, kHalfPi, 0.0f, kPi / 4.0f,
                  excluded);
    for (const Part& limb : _limbBones)
        limitPart(_boneConfigurations, skeleton, _upAxis, limb, kPi, 0.0f, kHalfPi, excluded);
    for (const Part& effector : _effectorBones)
        limitPart(_boneConfigurations, skeleton, _upAxis, effector, kPi, 0.0f, kHalfPi, excluded);
    return true;
}

void GenericSpecificConverterMapping::computeAutomaticJointLimits(
    const GenericSpecificConverterBone& part, float bendRange, float auxiliaryEndLimit,
    float extensionEndLimit)
{
    // Unlike the overload without a part, this returns without logging and does not require a
    // pelvis.
    if (_skeletonDescription == nullptr ||
        _boneConfigurations.size() != _skeletonDescription->getBoneCount() ||
        !automaticDetail::bonesInIndexOrder(*_skeletonDescription))
        return;
    limitPart(_boneConfigurations, *_skeletonDescription, _upAxis, part, bendRange,
              auxiliaryEndLimit, extensionEndLimit,
              excludedBones(_ikExcludedBones, _skeletonDescription->getBoneCount()));
}

// With three or more bones, the normal is v × d, normalized. Here d is the chord from the first to
// the last bone, and v is the offset of the mean inner position from the chord's midpoint. Two
// bones use up × direction. Fewer than two give the default (0, -1, 0).
Vector3 GenericSpecificConverterMapping::computeIkNormalPlane(
    const PODArray<const HierarchicalBone*>& bones, const Vector3& up)
{
    const size_t m = bones.size();
    if (m < 2)
        return Vector3(0.0f, -1.0f, 0.0f);
    const Vector3 start = bones[0]->getWorldPosUnscaled();
    Vector3 normal;
    if (m >= 3)
    {
        Vector3 middle;
        for (size_t k = 1; k + 1 < m; ++k)
            middle += bones[k]->getWorldPosUnscaled();
        middle /= static_cast<float>(m - 2);
        const Vector3 d = bones[m - 1]->getWorldPosUnscaled() - start;
        const Vector3 v = middle - start - d * 0.5f;
        normal = v.cross(d).getNormalized();
    }
    else
    {
        const Vector3 d = (bones[1]->getWorldPosUnscaled() - start).getNormalized();
        normal = up.cross(d);
    }
    Quaternion inverse = bones[0]->getWorldOri();
    // Negating w gives the negated conjugate, which for a unit quaternion is the same inverse
    // rotation. It brings the normal into the first bone's frame.
    inverse.w = -inverse.w;
    const Vector3 result = inverse * normal;
    // A straight chain has v = 0 and therefore a zero normal, so it falls back to the default.
    if (result.squaredLength() < 0.001f)
        return Vector3(0.0f, -1.0f, 0.0f);
    return result;
}

// The order is: the pelvis, then each spine's extension chain, then each limb and effector's
// auxiliary and extension chains. Within a chain, bones are listed from the first bone down to the
// last. boneRigidBodies holds -1 for bones without a body. For example, with the pelvis 0 and a
// spine of 1 to 3 in use, the result is [0, 1, 2, 3] and boneRigidBodies[2] = 2.
int GenericSpecificConverterMapping::findRigidBodiesBoneCorrespondances(
    PODArray<int>& rigidBodyBones, PODArray<int>& boneRigidBodies,
    const GenericSpecificConverterMapping* mapping)
{
    rigidBodyBones.clear();
    boneRigidBodies.clear();
    // Both arrays are already cleared, so these failures return 0 with empty outputs.
    if (mapping == nullptr || mapping->_skeletonDescription == nullptr ||
        !automaticDetail::bonesInIndexOrder(*mapping->_skeletonDescription))
        return 0;
    const HierarchicalSkeletonDescription& skeleton = *mapping->_skeletonDescription;
    const size_t boneCount = skeleton.getBoneCount();
    const Array<BonePhysicConfiguration>& configurations = mapping->_boneConfigurations;
    auto inUse = [&configurations](int bone)
    { return static_cast<size_t>(bone) < configurations.size() && configurations[bone]._inUse; };

    boneRigidBodies.resize(boneCount);
    std::fill(boneRigidBodies.begin(), boneRigidBodies.end(), -1);
    auto append = [&](int bone)
    {
        // A bone shared by several chains keeps the position of its first appearance.
        if (boneRigidBodies[bone] >= 0)
            return; // a bone keeps its first place
        boneRigidBodies[bone] = static_cast<int>(rigidBodyBones.size());
        rigidBodyBones.push_back(bone);
    };
    if (skeleton.getBone(mapping->_pelvisBoneIndex) != nullptr && inUse(mapping->_pelvisBoneIndex))
        append(mapping->_pelvisBoneIndex);

    PODArray<int> chain;
    auto appendChain = [&](const Part& part, unsigned int c)
    {
        chain.clear();
        walkUpChain(skeleton, part, c,
                    [&](const HierarchicalBone* b)
                    {
                        if (inUse(b->getSpecificBoneIndex()))
                            chain.push_back(b->getSpecificBoneIndex());
                        return true;
                    });
        // The walk collected the bones from last to first, so reading them backwards appends them
        // from the first bone down.
        for (size_t k = chain.size(); k-- > 0;)
            append(chain[k]);
    };
    for (const Part& spine : mapping->_spineBones)
        appendChain(spine, Part::Extension);
    for (const Array<Part>* parts : {&mapping->_limbBones, &mapping->_effectorBones})
    {
        for (const Part& part : *parts)
        {
            appendChain(part, Part::Auxiliary);
            appendChain(part, Part::Extension);
        }
    }
    return static_cast<int>(rigidBodyBones.size());
}

} // namespace mvl
