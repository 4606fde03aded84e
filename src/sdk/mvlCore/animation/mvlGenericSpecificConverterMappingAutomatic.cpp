// GenericSpecificConverterMapping: the automatic mapping of a bare skeleton (limbs from the groups
// of isomorphic branches, effectors, pelvis, spines, other appendages, names, mirrors, IK planes).
#include "mvlCore/animation/mvlAutomaticSetupPrivate.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMapping.h"
#include "mvlCore/math/types/mvlAngleUtils.h"
#include "mvlCore/math/types/mvlRotationConversions.h"
#include "mvlCore/system/log/mvlLog.h"
#include "mvlCore/system/time/mvlProgress.h"
#include "mvlCore/system/time/mvlStatistics.h"

#include <algorithm>
#include <vector>

namespace mvl
{

namespace
{

using Part = GenericSpecificConverterBone;

/// Projections of a branch's world positions on the three body axes.
struct PlaneValues
{
    enum Axis
    {
        Front = 0,
        Up = 1,
        Side = 2,
    };
    float mean[3];
    float min[3];
    float max[3];
};

PlaneValues planeValues(const HierarchicalBone* top, const Vector3& front, const Vector3& up,
                        const Vector3& side)
{
    PlaneValues v;
    getPlanesValuesOnHierarchy(v.mean[0], v.min[0], v.max[0], v.mean[1], v.min[1], v.max[1],
                               v.mean[2], v.min[2], v.max[2], top, front, up, side);
    return v;
}

/// A skeleton the automatic mapping can walk: valid, with its bones in index order.
bool usableSkeleton(const HierarchicalSkeletonDescription* skeleton)
{
    return skeleton != nullptr && skeleton->getRootBone() != nullptr &&
           skeleton->isSkeletonDescriptionValid(false) &&
           automaticDetail::bonesInIndexOrder(*skeleton);
}

bool byIndex(const HierarchicalBone* a, const HierarchicalBone* b)
{
    return a->getSpecificBoneIndex() < b->getSpecificBoneIndex();
}

int indexOf(const HierarchicalBone* bone)
{
    return bone != nullptr ? bone->getSpecificBoneIndex() : -1;
}

/// Splits each group so that all its members have the depth of its first member; the others
/// form a new group at the end of the list, which is split in its turn.
Array<BoneGroup> splitByDepth(const Array<BoneGroup>& groups)
{
    Array<BoneGroup> out(groups);
    for (size_t g = 0; g < out.size(); ++g)
    {
        if (out[g].empty())
            continue;
        const int depth = out[g].front()->depth();
        BoneGroup kept;
        BoneGroup moved;
        for (const HierarchicalBone* member : out[g])
            (member->depth() == depth ? kept : moved).push_back(member);
        if (moved.empty())
            continue;
        out[g] = kept;
        out.push_back(moved);
    }
    return out;
}

/// The end of a limb's chain below r: the walk keeps going down while the chain does not branch,
/// or while it is shorter than minimumLength (see addLimbs).
const HierarchicalBone* chainEnd(const HierarchicalBone* r, int minimumLength)
{
    const HierarchicalBone* end = r;
    size_t childCount = 0;
    int length = 0;
    const int rootDepth = r->depth();
    std::vector<const HierarchicalBone*> pending{r};
    while (!pending.empty())
    {
        const HierarchicalBone* b = pending.back();
        pending.pop_back();
        if (childCount < 2 || b->getChildren().size() >= childCount || length < minimumLength)
        {
            end = b;
            childCount = b->getChildren().size();
            length = b->depth() - rootDepth;
        }
        pending.insert(pending.end(), b->getChildren().begin(), b->getChildren().end());
    }
    return end;
}

/// The bone among chain[from … to] whose world position is nearest to p (the first on ties).
size_t nearestInChain(const PODArray<const HierarchicalBone*>& chain, size_t from, size_t to,
                      const Vector3& p)
{
    size_t best = from;
    float bestDistance = 0.0f;
    for (size_t k = from; k <= to; ++k)
    {
        const float d = (chain[k]->getWorldPosUnscaled() - p).squaredLength();
        if (k == from || d < bestDistance)
        {
            best = k;
            bestDistance = d;
        }
    }
    return best;
}

Vector3 midpoint(const HierarchicalBone* a, const HierarchicalBone* b)
{
    return (a->getWorldPosUnscaled() + b->getWorldPosUnscaled()) * 0.5f;
}

/// Differences of projections smaller than this are rounding noise: a hundred-thousandth of the
/// largest extent of the branches being placed, or of the body-wide ranges they are placed in.
float roundingNoise(const std::vector<PlaneValues>& branches, float frontRange, float upRange)
{
    float extent = std::max(frontRange, upRange);
    for (const PlaneValues& branch : branches)
        for (int axis = 0; axis < 3; ++axis)
            extent = std::max(extent, branch.max[axis] - branch.min[axis]);
    return 1e-5f * extent;
}

/// -1 when value lies below low, +1 above high, 0 between; values within noise of a threshold
/// count as between, so that branches placed alike up to rounding are placed alike.
int place(float value, float low, float high, float noise)
{
    return value < low - noise ? -1 : (value > high + noise ? 1 : 0);
}

/// Standard deviation and mean of a set of values.
struct Spread
{
    float mean;
    float deviation;
};

Spread spreadOf(const PODArray<float>& values)
{
    Statistics statistics;
    statistics.addValues(values);
    return {statistics.getArithmeticMean(), statistics.getStandardDeviation()};
}

} // namespace

// ---- the whole mapping ----

bool GenericSpecificConverterMapping::computeAutomaticMapping(float bendFactor, float straightAngle,
                                                              Progress* progress)
{
    ProgressScope scope(progress, 5);
    if (!usableSkeleton(_skeletonDescription))
    {
        MVL_LOG_WARNING("The automatic mapping needs a valid skeleton description with its bones "
                        "in index order.");
        scope.fail("no valid skeleton description");
        return false;
    }
    const HierarchicalBone* root = _skeletonDescription->getRootBone();
    Array<BoneGroup> found;
    if (!HierarchicalBone::isomorphicSubBranches(root, found))
    {
        scope.fail("no symmetric branches");
        return false;
    }
    scope.message("symmetric branches found");
    scope.step();

    clearMappingPart();
    _ikExcludedBones.clear();
    const Vector3 sideAxis = _frontAxis.cross(_upAxis);

    // Candidate groups and the body-wide ranges of their mean front and up positions.
    const Array<BoneGroup> groups = splitByDepth(found);
    float minFront = kFloatMax;
    float maxFront = -kFloatMax;
    float minUp = kFloatMax;
    float maxUp = -kFloatMax;
    for (const BoneGroup& group : groups)
    {
        if (group.size() < 2)
            continue;
        float front = 0.0f;
        float up = 0.0f;
        for (const HierarchicalBone* member : group)
        {
            const PlaneValues v = planeValues(member, _frontAxis, _upAxis, sideAxis);
            front += v.mean[PlaneValues::Front];
            up += v.mean[PlaneValues::Up];
        }
        front /= static_cast<float>(group.size());
        up /= static_cast<float>(group.size());
        minFront = std::min(minFront, front);
        maxFront = std::max(maxFront, front);
        minUp = std::min(minUp, up);
        maxUp = std::max(maxUp, up);
    }
    scope.step();

    for (const BoneGroup& group : groups)
        if (group.size() >= 2)
            addLimbs(group, sideAxis, minFront, maxFront, minUp, maxUp, bendFactor, straightAngle,
                     false, 2);
    scope.message("limbs added");
    scope.step();

    // The pelvis: where the limbs meet.
    PODArray<const HierarchicalBone*> limbStarts;
    for (const Part& limb : _limbBones)
    {
        const int start = limb.getFirstBoneOfChain(Part::Auxiliary) >= 0
                              ? limb.getFirstBoneOfChain(Part::Auxiliary)
                              : limb.getFirstBoneOfChain(Part::Extension);
        if (const HierarchicalBone* bone = _skeletonDescription->getBone(start))
            limbStarts.push_back(bone);
    }
    const HierarchicalBone* pelvis =
        HierarchicalBone::findLowestCommonAncester(nullptr, limbStarts);
    if (pelvis == nullptr)
        pelvis = root;
    setPelvis(pelvis);

    // Spines: from above the pelvis (or the spine below) up to each bone that carries limbs,
    // shallowest first, so that spines chain into each other.
    std::vector<const HierarchicalBone*> carriers;
    for (const HierarchicalBone* start : limbStarts)
        if (start->getFather() != nullptr)
            carriers.push_back(start->getFather());
    std::sort(carriers.begin(), carriers.end(),
              [](const HierarchicalBone* a, const HierarchicalBone* b)
              { return a->depth() != b->depth() ? a->depth() < b->depth() : byIndex(a, b); });
    carriers.erase(std::unique(carriers.begin(), carriers.end()), carriers.end());
    const size_t boneCount = _skeletonDescription->getBoneCount();
    std::vector<char> isSpineEnd(boneCount, 0);
    std::vector<const HierarchicalBone*> spineEnds;
    for (const HierarchicalBone* carrier : carriers)
    {
        if (carrier == pelvis)
            continue;
        // The climb stops below the pelvis, below an earlier spine, or at the root when the
        // pelvis is not above the carrier.
        const HierarchicalBone* first = carrier;
        for (size_t steps = 0; steps < boneCount; ++steps)
        {
            const HierarchicalBone* father = first->getFather();
            if (father == nullptr || father == pelvis || isSpineEnd[father->getSpecificBoneIndex()])
                break;
            first = father;
        }
        addSpine(Part(SkeletonPartType::Spine, nullptr, nullptr, first, carrier, Vector3(),
                      Vector3(), false, false));
        spineEnds.push_back(carrier);
        isSpineEnd[carrier->getSpecificBoneIndex()] = 1;
    }
    scope.step();

    // Other appendages (a head, a tail): what hangs from the pelvis or a spine's end and is
    // neither a limb nor a spine.
    if (!spineEnds.empty())
    {
        std::vector<char> taken(boneCount, 0);
        for (const HierarchicalBone* start : limbStarts)
            taken[start->getSpecificBoneIndex()] = 1;
        for (const Part& spine : _spineBones)
            taken[spine.getFirstBoneOfChain(Part::Extension)] = 1;
        BoneGroup appendages;
        std::vector<const HierarchicalBone*> holders{pelvis};
        holders.insert(holders.end(), spineEnds.begin(), spineEnds.end());
        for (const HierarchicalBone* holder : holders)
            for (const HierarchicalBone* child : holder->getChildren())
                if (!taken[child->getSpecificBoneIndex()])
                    appendages.push_back(child);
        std::sort(appendages.begin(), appendages.end(), byIndex);
        addLimbs(appendages, sideAxis, minFront, maxFront, minUp, maxUp, bendFactor, straightAngle,
                 true, 1);
    }

    computeAutomaticNames();
    computeSimpleBipedIkNormalPlanes();
    setGroundHeights(0.0f);
    scope.step();
    scope.succeed();
    return true;
}

// ---- limbs ----

void GenericSpecificConverterMapping::addLimbs(const BoneGroup& roots, const Vector3& sideAxis,
                                               float minFront, float maxFront, float minUp,
                                               float maxUp, float bendFactor, float straightAngle,
                                               bool otherAppendages, int minimumLength)
{
    if (_skeletonDescription == nullptr || roots.empty())
        return;
    // Only bones of this skeleton can start limbs.
    for (const HierarchicalBone* r : roots)
        if (r == nullptr || _skeletonDescription->getBone(r->getSpecificBoneIndex()) != r)
            return;
    std::vector<PlaneValues> values;
    float minSide = kFloatMax;
    float maxSide = -kFloatMax;
    for (const HierarchicalBone* r : roots)
    {
        values.push_back(planeValues(r, _frontAxis, _upAxis, sideAxis));
        minSide = std::min(minSide, values.back().mean[PlaneValues::Side]);
        maxSide = std::max(maxSide, values.back().mean[PlaneValues::Side]);
    }
    const float sideRange = maxSide - minSide;
    const float frontRange = maxFront - minFront;
    const float upRange = maxUp - minUp;
    const float noise = roundingNoise(values, frontRange, upRange);

    struct Added
    {
        int limb;
        PODArray<int> effectors;
    };
    std::vector<Added> added;
    for (size_t k = 0; k < roots.size(); ++k)
    {
        const HierarchicalBone* r = roots[k];
        const PlaneValues& v = values[k];
        Part limb;
        static const CoronalPlaneLocation::Value coronals[3] = {
            CoronalPlaneLocation::Back, CoronalPlaneLocation::Center, CoronalPlaneLocation::Front};
        limb.setCoronalLocation(
            coronals[1 + place(v.mean[PlaneValues::Front], minFront + 0.4f * frontRange,
                               maxFront - 0.4f * frontRange, noise)]);
        static const TransversePlaneLocation::Value transverses[3] = {
            TransversePlaneLocation::Lower, TransversePlaneLocation::Middle,
            TransversePlaneLocation::Upper};
        const TransversePlaneLocation::Value transverse =
            transverses[1 + place(v.mean[PlaneValues::Up], minUp + 0.4f * upRange,
                                  maxUp - 0.3f * upRange, noise)];
        limb.setTransverseLocation(transverse);
        static const SagittalPlaneLocation::Value sagittals[3] = {SagittalPlaneLocation::Left,
                                                                  SagittalPlaneLocation::Center,
                                                                  SagittalPlaneLocation::Right};
        limb.setSagittalLocation(
            sagittals[1 + place(v.mean[PlaneValues::Side], minSide + 0.4f * sideRange,
                                maxSide - 0.4f * sideRange, noise)]);
        if (otherAppendages)
            limb.setType(SkeletonPartType::OtherAppendage);
        else if (transverse != TransversePlaneLocation::Lower)
            limb.setType(SkeletonPartType::Arm);
        else
            limb.setType(v.min[PlaneValues::Up] < minUp ? SkeletonPartType::Leg
                                                        : SkeletonPartType::OtherAppendage);

        const HierarchicalBone* end = chainEnd(r, minimumLength);
        const int length = end->depth() - r->depth();
        if (length < minimumLength || length < 1)
            continue;
        if (length > 2)
        {
            const HierarchicalBone* split = end->getFather()->getFather();
            limb.setFirstBoneOfChain(Part::Auxiliary, indexOf(r));
            limb.setLastBoneOfChain(Part::Auxiliary, indexOf(split));
            limb.setFirstBoneOfChain(Part::Extension, indexOf(split));
            limb.setLastBoneOfChain(Part::Extension, indexOf(end));
            refineLimb(limb, bendFactor, straightAngle);
        }
        else
        {
            limb.setFirstBoneOfChain(Part::Extension, indexOf(r));
            limb.setLastBoneOfChain(Part::Extension, indexOf(end));
        }
        const int index = addLimb(limb);
        if (index < 0)
            continue;
        added.push_back({index, {}});
        addEffectors(_limbBones[index], added.back().effectors);
    }

    // Mirrors: the two limbs of a pair mirror each other, effector k to effector k; a lone limb
    // and every other appendage (a head, a tail: nothing to mirror them) mirror themselves.
    const size_t limbCount = _limbBones.size();
    const size_t oldCount = _channelMirrorSources.size();
    _channelMirrorSources.resize(limbCount);
    for (size_t i = oldCount; i < limbCount; ++i)
        _channelMirrorSources[i] = -1;
    _effectorMirrorSources.resize(limbCount);
    auto mirror = [&](const Added& limb, const Added& source)
    {
        _channelMirrorSources[limb.limb] = source.limb;
        EffectorMirrorSource& sources = _effectorMirrorSources[limb.limb];
        sources = EffectorMirrorSource();
        sources.allocateSources(limb.effectors.size());
        for (size_t e = 0; e < limb.effectors.size() && e < source.effectors.size(); ++e)
            sources.setSourceIdx(e, static_cast<int>(e));
    };
    if (otherAppendages || added.size() == 1)
    {
        for (const Added& limb : added)
            mirror(limb, limb);
    }
    else if (added.size() == 2)
    {
        mirror(added[0], added[1]);
        mirror(added[1], added[0]);
    }
}

void GenericSpecificConverterMapping::refineLimb(GenericSpecificConverterBone& limb,
                                                 float bendFactor, float straightAngle)
{
    if (_skeletonDescription == nullptr || !limb.hasChain(Part::Auxiliary) ||
        !limb.hasChain(Part::Extension))
        return;
    const HierarchicalBone* firstAux = _skeletonDescription->getBone(limb.getFirstBoneOfChain(0));
    const HierarchicalBone* lastAux = _skeletonDescription->getBone(limb.getLastBoneOfChain(0));
    const HierarchicalBone* firstExt = _skeletonDescription->getBone(limb.getFirstBoneOfChain(1));
    const HierarchicalBone* lastExt = _skeletonDescription->getBone(limb.getLastBoneOfChain(1));

    // The bones from the first auxiliary bone down to the last extension bone.
    PODArray<const HierarchicalBone*> chain;
    const size_t boneCount = _skeletonDescription->getBoneCount();
    for (const HierarchicalBone* b = lastExt; b != nullptr && chain.size() < boneCount;
         b = b->getFather())
    {
        chain.push_back(b);
        if (b == firstAux)
            break;
    }
    if (chain.empty() || chain.back() != firstAux || chain.size() < 3)
        return;
    std::reverse(chain.begin(), chain.end());
    size_t n = chain.size();
    size_t split = 0;
    while (split < n && chain[split] != lastAux && chain[split] != firstExt)
        ++split;
    if (split == n)
        return;

    PODArray<float> angles;
    angles.resize(n);
    angles[0] = 0.0f;
    angles[n - 1] = 0.0f;
    for (size_t k = 1; k + 1 < n; ++k)
    {
        const Vector3 p = chain[k]->getWorldPosUnscaled();
        angles[k] = AngleUtils::getModuloValue(angle(chain[k + 1]->getWorldPosUnscaled() - p,
                                                     p - chain[k - 1]->getWorldPosUnscaled()));
    }
    const Spread bending = spreadOf(angles);

    if (limb.getType() == SkeletonPartType::Arm || bending.deviation > 0.5f)
    {
        // Split where the chain bends most, as high as possible.
        const float threshold = bending.mean * (1.0f + bendFactor);
        size_t chosen = split;
        while (chosen < n && chain[chosen] != lastAux)
            ++chosen;
        if (chosen == n)
            chosen = split;
        for (size_t k = 1; k + 3 <= n; ++k)
            if (angles[k] > threshold && chain[k]->depth() < chain[chosen]->depth())
                chosen = k;
        limb.setLastBoneOfChain(Part::Auxiliary, indexOf(chain[chosen]));
        limb.setFirstBoneOfChain(Part::Extension, indexOf(chain[chosen]));
        split = chosen;
    }
    else
    {
        // A nearly straight chain: the extension runs from the first bone to about twice the
        // distance to the middle bone, without auxiliary chain.
        const size_t middle = nearestInChain(chain, 1, n - 2, midpoint(chain[0], chain[n - 1]));
        const Vector3 start = chain[0]->getWorldPosUnscaled();
        const Vector3 target = start + (chain[middle]->getWorldPosUnscaled() - start) * 2.0f;
        const size_t end = nearestInChain(chain, 2, n - 1, target);
        if (chain[end]->depth() - chain[0]->depth() > 1)
        {
            limb.setFirstBoneOfChain(Part::Auxiliary, -1);
            limb.setLastBoneOfChain(Part::Auxiliary, -1);
            limb.setFirstBoneOfChain(Part::Extension, indexOf(chain[0]));
            limb.setLastBoneOfChain(Part::Extension, indexOf(chain[end]));
            n = end + 1;
            chain.resize(n);
            split = 0;
        }
    }

    const size_t sections[2][2] = {{0, split}, {split, n - 1}};
    if (limb.getType() == SkeletonPartType::Arm || limb.getType() == SkeletonPartType::Leg)
    {
        // Straight inner bones need no IK; the middle one stays unless the section would keep
        // three bones or fewer.
        const int ends[4] = {limb.getFirstBoneOfChain(0), limb.getLastBoneOfChain(0),
                             limb.getFirstBoneOfChain(1), limb.getLastBoneOfChain(1)};
        for (const auto& section : sections)
        {
            const size_t s = section[0];
            const size_t e = section[1];
            if (e < s + 2)
                continue;
            const size_t joint = nearestInChain(chain, s + 1, e - 1, midpoint(chain[s], chain[e]));
            size_t excluded = 0;
            for (size_t k = s + 1; k < e; ++k)
            {
                const int bone = indexOf(chain[k]);
                if (k == joint || angles[k] >= straightAngle ||
                    std::find(std::begin(ends), std::end(ends), bone) != std::end(ends))
                    continue;
                _ikExcludedBones.push_back(bone);
                ++excluded;
            }
            if (angles[joint] < straightAngle && (e - s + 1) - excluded > 3)
                _ikExcludedBones.push_back(indexOf(chain[joint]));
        }
        Array<RollAttributes> rolls = limb.getRollAttributes(Part::Extension);
        RollAttributes& roll = rolls.emplace_back();
        roll._farEndBoneIdx = limb.getLastBoneOfChain(Part::Extension);
        limb.setRollAttributes(Part::Extension, rolls);
    }

    // Very short bones need no IK either.
    for (const auto& section : sections)
    {
        const size_t s = section[0];
        const size_t e = section[1];
        if (e <= s)
            continue;
        PODArray<float> lengths;
        for (size_t k = s; k < e; ++k)
            lengths.push_back(
                (chain[k + 1]->getWorldPosUnscaled() - chain[k]->getWorldPosUnscaled()).length());
        const Spread spread = spreadOf(lengths);
        const float threshold = spread.mean > spread.deviation
                                    ? 0.05f * (spread.mean - spread.deviation)
                                    : 0.05f * spread.mean;
        for (size_t k = s; k < e; ++k)
            if (lengths[k - s] < threshold)
                _ikExcludedBones.push_back(indexOf(chain[k]));
    }
}

// ---- effectors ----

void GenericSpecificConverterMapping::addEffectors(const GenericSpecificConverterBone& limb,
                                                   PODArray<int>& effectorIndices)
{
    if (_skeletonDescription == nullptr)
        return;
    const HierarchicalBone* last =
        _skeletonDescription->getBone(limb.getLastBoneOfChain(Part::Extension));
    if (last == nullptr)
        return;
    PODArray<const HierarchicalBone*> leaves;
    std::vector<const HierarchicalBone*> pending(last->getChildren().begin(),
                                                 last->getChildren().end());
    while (!pending.empty())
    {
        const HierarchicalBone* b = pending.back();
        pending.pop_back();
        if (b->getChildren().empty())
            leaves.push_back(b);
        pending.insert(pending.end(), b->getChildren().begin(), b->getChildren().end());
    }
    std::sort(leaves.begin(), leaves.end(), byIndex);

    // addEffector refuses a chain that starts below the end of an existing effector, finding
    // out by a pass over every effector. Chains that nothing blocks are appended directly
    // instead. Effectors that end at a leaf (all those this function makes) block nothing;
    // when others exist, whether a bone lies below one of their ends is worked out once per
    // bone, so that thousands of leaves cost a walk of the skeleton rather than a pass each.
    const size_t boneCount = _skeletonDescription->getBoneCount();
    std::vector<int> innerEnds;
    for (const Part& effector : _effectorBones)
    {
        const HierarchicalBone* end =
            _skeletonDescription->getBone(effector.getLastBoneOfChain(Part::Extension));
        if (end != nullptr && !end->getChildren().empty())
            innerEnds.push_back(end->getSpecificBoneIndex());
    }
    std::vector<signed char> belowEnd; // per bone: -1 not known yet, else 0 or 1
    std::vector<char> isEnd;
    if (!innerEnds.empty())
    {
        belowEnd.assign(boneCount, -1);
        isEnd.assign(boneCount, 0);
        for (int end : innerEnds)
            isEnd[end] = 1;
    }
    std::vector<const HierarchicalBone*> path;
    auto atOrBelowEnd = [&](const HierarchicalBone* bone)
    {
        if (innerEnds.empty())
            return false;
        path.clear();
        const HierarchicalBone* b = bone;
        for (; b != nullptr && belowEnd[indexOf(b)] < 0; b = b->getFather())
            path.push_back(b);
        bool below = b != nullptr && belowEnd[indexOf(b)] > 0;
        for (size_t k = path.size(); k-- > 0;)
        {
            below = below || isEnd[indexOf(path[k])];
            belowEnd[indexOf(path[k])] = below ? 1 : 0;
        }
        return below;
    };

    // Each chain starts just below the deepest branching it shares with another leaf: the climb
    // from a leaf stops at its first ancestor with two children or more (or below the limb's
    // end). The paths climbed by different leaves never overlap, so this is linear too.
    for (const HierarchicalBone* leaf : leaves)
    {
        const HierarchicalBone* start = leaf;
        while (start->getFather() != last && start->getFather()->getChildren().size() < 2)
            start = start->getFather();
        const int length = leaf->depth() - start->depth();
        if (length == 0)
            continue;
        Part effector;
        effector.setType(limb.getType());
        effector.setCoronalLocation(limb.getCoronalLocation());
        effector.setTransverseLocation(limb.getTransverseLocation());
        effector.setSagittalLocation(limb.getSagittalLocation());
        const HierarchicalBone* extensionStart = start;
        if (length > 2)
        {
            extensionStart = leaf->getFather()->getFather();
            effector.setFirstBoneOfChain(Part::Auxiliary, indexOf(start));
            effector.setLastBoneOfChain(Part::Auxiliary, indexOf(extensionStart));
        }
        effector.setFirstBoneOfChain(Part::Extension, indexOf(extensionStart));
        effector.setLastBoneOfChain(Part::Extension, indexOf(leaf));
        int index = -1;
        if (atOrBelowEnd(extensionStart->getFather()))
        {
            index = addEffector(effector); // refused, with the reason logged
        }
        else
        {
            _effectorBones.push_back(effector);
            index = static_cast<int>(_effectorBones.size()) - 1;
        }
        if (index >= 0)
            effectorIndices.push_back(index);
    }
}

// ---- chains and IK planes ----

void GenericSpecificConverterMapping::buildBoneChain(PODArray<const HierarchicalBone*>& out,
                                                     const Array<HierarchicalBone*>& bones,
                                                     const GenericSpecificConverterBone& part,
                                                     int chain, bool fromFirst)
{
    if (chain < 0 || chain > 1)
        return;
    auto boneAt = [&bones](int index) -> const HierarchicalBone*
    { return index >= 0 && static_cast<size_t>(index) < bones.size() ? bones[index] : nullptr; };
    const HierarchicalBone* first = boneAt(part.getFirstBoneOfChain(chain));
    const HierarchicalBone* last = boneAt(part.getLastBoneOfChain(chain));
    const size_t start = out.size();
    for (const HierarchicalBone* b = last; b != nullptr && out.size() - start < bones.size();
         b = b->getFather())
    {
        out.push_back(b);
        if (b == first)
            break;
    }
    if (fromFirst)
        std::reverse(out.begin() + start, out.end());
}

Vector3 GenericSpecificConverterMapping::getIkNormalPlaneFromWorldBendingSide(
    const Vector3& bendingSide, int firstIndex, int lastIndex) const
{
    const HierarchicalBone* first =
        _skeletonDescription != nullptr ? _skeletonDescription->getBone(firstIndex) : nullptr;
    const HierarchicalBone* last =
        _skeletonDescription != nullptr ? _skeletonDescription->getBone(lastIndex) : nullptr;
    if (first == nullptr || last == nullptr)
        return Vector3();
    const Vector3 normal =
        bendingSide.cross(last->getWorldPosUnscaled() - first->getWorldPosUnscaled());
    Vector3 axis;
    findNearestUnitAxis(axis, first->getWorldOri().getConjugate() * normal);
    return axis;
}

void GenericSpecificConverterMapping::computeSimpleBipedIkNormalPlanes()
{
    int counts[4] = {0, 0, 0, 0};
    for (const Part& limb : _limbBones)
    {
        const int type = limb.getType();
        if (type < 0 || type > 3)
            return;
        ++counts[type];
    }
    if (_limbBones.size() != 5 || counts[SkeletonPartType::Leg] != 2 ||
        counts[SkeletonPartType::Arm] != 2 || counts[SkeletonPartType::OtherAppendage] != 1)
        return;
    auto setPlane = [this](Part& part, unsigned int chain, const Vector3& side)
    {
        if (part.hasChain(chain))
            part.setIkNomalPlane(
                chain, getIkNormalPlaneFromWorldBendingSide(side, part.getFirstBoneOfChain(chain),
                                                            part.getLastBoneOfChain(chain)));
    };
    for (Part& limb : _limbBones)
    {
        if (limb.getType() == SkeletonPartType::Leg)
            setPlane(limb, Part::Extension, _frontAxis);
        else if (limb.getType() == SkeletonPartType::Arm)
            setPlane(limb, Part::Auxiliary, _upAxis);
        else
            setPlane(limb, Part::Extension, -_frontAxis);
    }
    for (Part& spine : _spineBones)
        setPlane(spine, Part::Extension, -_frontAxis);
}

} // namespace mvl
