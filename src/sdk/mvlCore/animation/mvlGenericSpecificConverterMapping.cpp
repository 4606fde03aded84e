// GenericSpecificConverterMapping: attribute table, building (pelvis, parts, names, IK bones,
// axes, cache permissions) and the checks of the part hierarchy.
#include "mvlCore/animation/mvlGenericSpecificConverterMapping.h"

#include "mvlCore/math/types/mvlRotationConversions.h"
#include "mvlCore/system/inspection/mvlAttribute.h"
#include "mvlCore/system/log/mvlLog.h"
#include "mvlCore/system/serialization/mvlBinaryStream.h"
#include "mvlCore/system/utils/mvlStringOperators.h"

#include <algorithm>
#include <ostream>
#include <unordered_map>

namespace mvl
{

// Registers the mapping; its attribute table owns the skeleton description and exposes the axes
// through accessors, so setting them also recomputes the rotations.
MVL_DEFINE_RTTI(GenericSpecificConverterMapping, "mvl::GenericSpecificConverterMapping",
                "77f60027-9d6b-49a6-8a9d-8266fdfe6e16",
                &GenericSpecificConverterMapping::addAttributes)

void GenericSpecificConverterMapping::addAttributes()
{
    using M = GenericSpecificConverterMapping;
    // clang-format off
    AttributeTable<M>()
        .owned    ("skeletonDescription",       &M::_skeletonDescription)
        .member   ("pelvisBoneIndex",           &M::_pelvisBoneIndex)
        .member   ("spineBones",                &M::_spineBones)
        .member   ("limbBones",                 &M::_limbBones)
        .member   ("effectorBones",             &M::_effectorBones)
        .member   ("spineBoneNames",            &M::_spineBoneNames)
        .member   ("limbBoneNames",             &M::_limbBoneNames)
        .member   ("effectorBoneNames",         &M::_effectorBoneNames)
        .member   ("ikExcludedBones",           &M::_ikExcludedBones)
        .accessors("upAxis",                    &M::getUpAxis,    &M::setUpAxis)
        .accessors("frontAxis",                 &M::getFrontAxis, &M::setFrontAxis)
        .member   ("boneConfigurations",        &M::_boneConfigurations)
        .member   ("channelMirrorSources",      &M::_channelMirrorSources)
        .member   ("effectorMirrorSources",     &M::_effectorMirrorSources)
        .member   ("groundHeightArray",         &M::_groundHeightArray)
        .member   ("blindDataInfo",             &M::_blindDataInfo)
        .member   ("squashStretchWeightsArray", &M::_squashStretchWeightsArray)
        .member   ("cacheAllowed",              &M::_cacheAllowed)
        .member   ("bonesSnsScaleModes",        &M::_bonesSnsScaleModes);
    // clang-format on
}

GenericSpecificConverterMapping::GenericSpecificConverterMapping()
{
    // Computes the rotations from the initial axes before any setter runs.
    recomputeAxisRotation();
}

GenericSpecificConverterMapping::~GenericSpecificConverterMapping()
{
    // The mapping owns its skeleton description.
    delete _skeletonDescription;
}

bool GenericSpecificConverterMapping::copyFrom(const GenericSpecificConverterMapping& other)
{
    // A copy onto itself is a success that changes nothing.
    if (&other == this)
        return true;
    BinaryStream stream;
    stream.writeObject(other);
    stream.clear();
    // Resets this mapping before reading, so no earlier part, name or skeleton survives the copy.
    finish();
    if (!stream.readObject(*this))
    {
        // A failed read leaves partly read state, which is dropped again before returning false.
        finish();
        return false;
    }
    if (_skeletonDescription != nullptr)
        _skeletonDescription->initSortedBones();
    return true;
}

// ---- skeleton and pelvis ----

void GenericSpecificConverterMapping::duplicateHierarchicalSkeletonDescription(
    const HierarchicalSkeletonDescription& d)
{
    // Copied before finish(): d may be the skeleton that finish() deletes.
    HierarchicalSkeletonDescription* copy = new HierarchicalSkeletonDescription(d);
    // finish() also clears every part, name, mirror source, cache permission and IK exclusion, so
    // a new skeleton starts an empty mapping.
    finish();
    _skeletonDescription = copy;
    const HierarchicalBone* root = copy->getRootBone();
    // The pelvis defaults to the root bone, or -1 without a root.
    _pelvisBoneIndex = root != nullptr ? root->getSpecificBoneIndex() : -1;
    const size_t n = copy->getBoneCount();
    // Per-bone arrays are sized to the bone count: configurations take default values,
    // squash-stretch weights 1 and SnS scale modes 0.
    _boneConfigurations.resize(n);
    _squashStretchWeightsArray.resize(n);
    std::fill(_squashStretchWeightsArray.begin(), _squashStretchWeightsArray.end(), 1.0f);
    _bonesSnsScaleModes.resize(n);
    std::fill(_bonesSnsScaleModes.begin(), _bonesSnsScaleModes.end(), 0);
}

void GenericSpecificConverterMapping::setPelvis(const HierarchicalBone* bone)
{
    // A null bone clears the pelvis to -1.
    _pelvisBoneIndex = bone != nullptr ? bone->getSpecificBoneIndex() : -1;
}

bool GenericSpecificConverterMapping::setPelvis(const char* name)
{
    if (_skeletonDescription == nullptr)
    {
        MVL_LOG_WARNING("Skeleton decription not loaded.");
        return false;
    }
    const HierarchicalBone* bone =
        _skeletonDescription->getBone(_skeletonDescription->findBoneIndex(name));
    if (bone == nullptr)
    {
        MVL_LOG_WARNING("The pelvis bone could not be found in the skeleton description");
        return false;
    }
    setPelvis(bone);
    return true;
}

// ---- parts ----

int GenericSpecificConverterMapping::addSpine(int firstIndex, int lastIndex,
                                              bool computeFullExtentLength,
                                              const Vector3& ikNormalPlane)
{
    if (_skeletonDescription == nullptr)
    {
        MVL_LOG_WARNING("Skeleton decription not loaded.");
        return -1;
    }
    const HierarchicalBone* first = _skeletonDescription->getBone(firstIndex);
    const HierarchicalBone* last = _skeletonDescription->getBone(lastIndex);
    if (first == nullptr || last == nullptr)
    {
        MVL_LOG_WARNING("One of the two given bones could not be found in the skeleton "
                        "description");
        // -1 means no skeleton and -2 a missing bone, the same codes as addLimb and addEffector.
        return -2;
    }
    // A spine uses only the extension chain (its auxiliary ends stay -1) and gives the same plane
    // and full-extent flag to both chains.
    return addSpine(GenericSpecificConverterBone(SkeletonPartType::Spine, nullptr, nullptr, first,
                                                 last, ikNormalPlane, ikNormalPlane,
                                                 computeFullExtentLength, computeFullExtentLength));
}

int GenericSpecificConverterMapping::addSpine(const GenericSpecificConverterBone& part)
{
    // Unlike limbs and effectors, spines get no hierarchy check; the return value is the new
    // index.
    _spineBones.push_back(part);
    return static_cast<int>(_spineBones.size()) - 1;
}

namespace
{

/// The chain ends of a new limb or effector resolved to bones; `code` is 0, or the code of the
/// add functions with the problem to report: -1 no skeleton, -2 an extension bone missing or a
/// lone auxiliary bone (the auxiliary bones are optional, but come as a pair).
struct ChainBones
{
    const HierarchicalBone* firstAux = nullptr;
    const HierarchicalBone* lastAux = nullptr;
    const HierarchicalBone* firstExt = nullptr;
    const HierarchicalBone* lastExt = nullptr;
    int code = 0;
    const char* problem = nullptr;
};

ChainBones resolveChainBones(const HierarchicalSkeletonDescription* skeleton, int firstAux,
                             int lastAux, int firstExt, int lastExt,
                             const char* missingExtensionBone)
{
    // code 0 with null aux bones is a valid result: an extension chain alone.
    ChainBones bones;
    if (skeleton == nullptr)
    {
        bones.code = -1;
        bones.problem = "Skeleton decription not loaded.";
        return bones;
    }
    // Resolved through getBone, so an index it finds no bone for counts as missing.
    bones.firstExt = skeleton->getBone(firstExt);
    bones.lastExt = skeleton->getBone(lastExt);
    bones.firstAux = skeleton->getBone(firstAux);
    bones.lastAux = skeleton->getBone(lastAux);
    // The extension check comes first, so a missing extension bone is reported even when the
    // auxiliary pair is also broken.
    if (bones.firstExt == nullptr || bones.lastExt == nullptr)
    {
        bones.code = -2;
        bones.problem = missingExtensionBone;
    }
    else if ((bones.firstAux == nullptr) != (bones.lastAux == nullptr))
    {
        bones.code = -2;
        bones.problem = "Either both auxiliary bones or none must be given: only one of them "
                        "could be found in the skeleton description.";
    }
    return bones;
}

} // namespace

int GenericSpecificConverterMapping::addLimb(SkeletonPartType::Value type, int firstAux,
                                             int lastAux, int firstExt, int lastExt,
                                             CoronalPlaneLocation::Value coronal,
                                             TransversePlaneLocation::Value transverse,
                                             SagittalPlaneLocation::Value sagittal,
                                             bool auxFullExtent, bool extFullExtent,
                                             const Vector3& auxPlane, const Vector3& extPlane)
{
    // Limbs and effectors differ here only in the message for a missing extension bone.
    const ChainBones bones = resolveChainBones(
        _skeletonDescription, firstAux, lastAux, firstExt, lastExt,
        "Either the first extension bone or the last extension bone could not be found in the "
        "skeleton description. Both bones are mandatory.");
    if (bones.code != 0)
    {
        MVL_LOG_WARNING(bones.problem);
        // Returned before any part is built, so nothing is added.
        return bones.code;
    }
    return addLimb(GenericSpecificConverterBone(type, bones.firstAux, bones.lastAux, bones.firstExt,
                                                bones.lastExt, coronal, transverse, sagittal,
                                                auxPlane, extPlane, auxFullExtent, extFullExtent));
}

int GenericSpecificConverterMapping::addLimb(const GenericSpecificConverterBone& part)
{
    // -3 when the hierarchy check fails. The part is checked against the other limbs only, not
    // against spines or effectors.
    if (!isConverterBoneHierarchyCorrect(part, _skeletonDescription, _limbBones))
        return -3;
    _limbBones.push_back(part);
    return static_cast<int>(_limbBones.size()) - 1;
}

int GenericSpecificConverterMapping::addEffector(SkeletonPartType::Value type, int firstAux,
                                                 int lastAux, int firstExt, int lastExt,
                                                 bool auxFullExtent, bool extFullExtent,
                                                 const Vector3& auxPlane, const Vector3& extPlane)
{
    const ChainBones bones =
        resolveChainBones(_skeletonDescription, firstAux, lastAux, firstExt, lastExt,
                          "One of the two given bones could not be found in the skeleton "
                          "description");
    if (bones.code != 0)
    {
        MVL_LOG_WARNING(bones.problem);
        return bones.code;
    }
    // Effectors take no plane locations; they keep their defaults.
    return addEffector(GenericSpecificConverterBone(type, bones.firstAux, bones.lastAux,
                                                    bones.firstExt, bones.lastExt, auxPlane,
                                                    extPlane, auxFullExtent, extFullExtent));
}

int GenericSpecificConverterMapping::addEffector(const GenericSpecificConverterBone& part)
{
    // Checked against the other effectors only.
    if (!isConverterBoneHierarchyCorrect(part, _skeletonDescription, _effectorBones))
        return -3;
    _effectorBones.push_back(part);
    return static_cast<int>(_effectorBones.size()) - 1;
}

namespace
{

const MvlString& boneName(const HierarchicalSkeletonDescription* skeleton, int index)
{
    // A static empty string, so the returned reference stays valid when the bone is missing.
    static const MvlString none;
    const HierarchicalBone* bone = skeleton != nullptr ? skeleton->getBone(index) : nullptr;
    return bone != nullptr ? bone->getName() : none;
}

} // namespace

// Three checks run in order: the chain ends are in range and paired; no chain's first bone has an
// ancestor that ends the extension chain of a part in list; the auxiliary chain leads down to the
// extension chain. It logs the first failure and returns false.
bool isConverterBoneHierarchyCorrect(const GenericSpecificConverterBone& part,
                                     HierarchicalSkeletonDescription* skeleton,
                                     const Array<GenericSpecificConverterBone>& list)
{
    if (skeleton == nullptr)
    {
        MVL_LOG_WARNING("Skeleton decription not loaded.");
        return false;
    }
    const int n = static_cast<int>(skeleton->getBoneCount());
    for (unsigned int chain = 0; chain < 2; ++chain)
    {
        const int first = part.getFirstBoneOfChain(chain);
        const int last = part.getLastBoneOfChain(chain);
        for (int end : {first, last})
        {
            // -1 is allowed as none. With 30 bones, -2 and 30 are rejected and 0 to 29 are
            // accepted.
            if (end < -1 || end >= n)
            {
                MVL_LOG_WARNING("The Limb refers to the bone index "
                                << end << ", which is not in the skeleton description (" << n
                                << " bones).");
                return false;
            }
        }
        // One end set and the other -1 is rejected; both -1 is an absent chain.
        if ((first < 0) != (last < 0))
        {
            MVL_LOG_WARNING("The Limb (" << boneName(skeleton, first) << " -> "
                                         << boneName(skeleton, last)
                                         << ") is invalid because a chain needs both its first "
                                            "and its last bone, or neither.");
            return false;
        }
    }

    // The first part (in list order) ending at each bone.
    std::unordered_map<const HierarchicalBone*, size_t> partEndingAt;
    // Keys are the last extension bones of the existing parts; emplace keeps the first part for a
    // shared end, so the message names the lowest index.
    for (size_t k = 0; k < list.size(); ++k)
    {
        const HierarchicalBone* end =
            skeleton->getBone(list[k].getLastBoneOfChain(GenericSpecificConverterBone::Extension));
        // Parts without an extension end take no part in this check.
        if (end != nullptr)
            partEndingAt.emplace(end, k);
    }
    for (unsigned int chain = 0; chain < 2; ++chain)
    {
        if (!part.hasChain(chain))
            continue;
        const HierarchicalBone* first = skeleton->getBone(part.getFirstBoneOfChain(chain));
        int steps = 0;
        // The walk starts at the father, so the first bone itself may be another part's end. At
        // most n steps are taken, so a cycle of father links cannot loop forever.
        for (const HierarchicalBone* ancestor = first->getFather();
             ancestor != nullptr && steps < n; ancestor = ancestor->getFather(), ++steps)
        {
            auto other = partEndingAt.find(ancestor);
            if (other == partEndingAt.end())
                continue;
            MVL_LOG_WARNING("The Limb (" << first->getName() << " -> "
                                         << boneName(skeleton, part.getLastBoneOfChain(chain))
                                         << ") is invalid because one of his ancester bones "
                                            "belong to another limb ("
                                         << ancestor->getName() << " belong to the limb "
                                         << other->second << ")");
            return false;
        }
    }

    using B = GenericSpecificConverterBone;
    // The ancestry rule applies only when both chains exist.
    if (part.hasChain(B::Auxiliary) && part.hasChain(B::Extension))
    {
        const HierarchicalBone* lastAux = skeleton->getBone(part.getLastBoneOfChain(B::Auxiliary));
        const HierarchicalBone* firstExt =
            skeleton->getBone(part.getFirstBoneOfChain(B::Extension));
        int steps = 0;
        const HierarchicalBone* bone = firstExt;
        // Climbs from the first extension bone toward the last auxiliary bone. If the two are the
        // same bone, the check passes at once.
        while (bone != nullptr && bone != lastAux && steps++ < n)
            bone = bone->getFather();
        // The climb reached the root or the step limit without meeting the last auxiliary bone.
        if (bone != lastAux)
        {
            MVL_LOG_WARNING("The Limb (Aux: "
                            << boneName(skeleton, part.getFirstBoneOfChain(B::Auxiliary)) << " -> "
                            << lastAux->getName() << ", Ext: " << firstExt->getName() << " -> "
                            << boneName(skeleton, part.getLastBoneOfChain(B::Extension))
                            << ") is invalid because the auxiliarry part does not seems to be an "
                               "ancester to the extension part ("
                            << lastAux->getName() << " is not an ancester of "
                            << firstExt->getName() << ")");
            return false;
        }
    }
    return true;
}

// ---- names ----

namespace
{

void setPartName(Array<MvlString>& names, size_t partCount, size_t index, const MvlString& name)
{
    // An index past the names but within the parts grows the name list to the part count with
    // empty names. For example, with 3 limbs and no names, index 1 resizes to 3, while index 5 is
    // ignored.
    if (index >= names.size())
    {
        if (index >= partCount)
            return;
        names.resize(partCount);
    }
    names[index] = name;
}

void getPartName(MvlString& out, const Array<MvlString>& names, size_t index)
{
    // An index without a stored name yields an empty string.
    out = index < names.size() ? names[index] : MvlString();
}

} // namespace

void GenericSpecificConverterMapping::setSpineBoneName(size_t index, const MvlString& name)
{
    setPartName(_spineBoneNames, _spineBones.size(), index, name);
}

void GenericSpecificConverterMapping::setLimbBoneName(size_t index, const MvlString& name)
{
    setPartName(_limbBoneNames, _limbBones.size(), index, name);
}

void GenericSpecificConverterMapping::setEffectorBoneName(size_t index, const MvlString& name)
{
    setPartName(_effectorBoneNames, _effectorBones.size(), index, name);
}

void GenericSpecificConverterMapping::getSpineBoneName(MvlString& out, size_t index) const
{
    getPartName(out, _spineBoneNames, index);
}

void GenericSpecificConverterMapping::getLimbBoneName(MvlString& out, size_t index) const
{
    getPartName(out, _limbBoneNames, index);
}

void GenericSpecificConverterMapping::getEffectorBoneName(MvlString& out, size_t index) const
{
    getPartName(out, _effectorBoneNames, index);
}

void GenericSpecificConverterMapping::computeAutomaticNames()
{
    using B = GenericSpecificConverterBone;
    // The number of legs decides below whether leg names carry a front or back position.
    size_t legs = 0;
    for (const B& limb : _limbBones)
        legs += limb.getType() == SkeletonPartType::Leg ? 1 : 0;

    // Every limb name is rebuilt, replacing names set before.
    _limbBoneNames.resize(_limbBones.size());
    for (size_t i = 0; i < _limbBones.size(); ++i)
    {
        const B& limb = _limbBones[i];
        MvlString name;
        // Sides other than right and left add no prefix.
        if (limb.getSagittalLocation() == SagittalPlaneLocation::Right)
            name += "Right";
        else if (limb.getSagittalLocation() == SagittalPlaneLocation::Left)
            name += "Left";
        // Only with more than two legs, for example a quadruped's "LeftFrontLeg"; a biped's leg
        // stays "LeftLeg".
        if (legs > 2 && limb.getType() == SkeletonPartType::Leg)
        {
            switch (limb.getCoronalLocation())
            {
            case CoronalPlaneLocation::Front:
                name += "Front";
                break;
            case CoronalPlaneLocation::Back:
                name += "Back";
                break;
            case CoronalPlaneLocation::Center:
                name += "Center";
                break;
            default:
                // Without a known position the name ends here.
                _limbBoneNames[i] = name + "Leg";
                continue;
            }
        }
        if (limb.getType() == SkeletonPartType::Arm)
            name += "Arm";
        else if (limb.getType() == SkeletonPartType::Leg)
            name += "Leg";
        else
            name += boneName(_skeletonDescription, limb.getFirstBoneOfChain(B::Extension));
        _limbBoneNames[i] = name;
    }

    _effectorBoneNames.resize(_effectorBones.size());
    for (size_t i = 0; i < _effectorBones.size(); ++i)
    {
        const B& effector = _effectorBones[i];
        // Starts from the last extension bone's name and narrows it to the longest substring
        // shared with each chain's first bone. For example, "LeftHandIndex3" and "LeftHandIndex1"
        // give "LeftHandIndex".
        MvlString name = boneName(_skeletonDescription, effector.getLastBoneOfChain(B::Extension));
        MvlString common;
        if (effector.hasChain(B::Auxiliary))
        {
            longuestCommonSubstring(
                common, boneName(_skeletonDescription, effector.getFirstBoneOfChain(B::Auxiliary)),
                name);
            name = common;
        }
        if (effector.hasChain(B::Extension))
        {
            longuestCommonSubstring(
                common, boneName(_skeletonDescription, effector.getFirstBoneOfChain(B::Extension)),
                name);
            name = common;
        }
        // When the chain ends share no text, the name falls back to "Effector".
        _effectorBoneNames[i] = name.empty() ? MvlString("Effector") : name;
    }
}

// ---- inverse kinematics ----

void GenericSpecificConverterMapping::addIkExcludedBonesByBoneName(const char** names, int count)
{
    // Without a skeleton or a list nothing is added; null names and names not found in the
    // skeleton are skipped.
    if (_skeletonDescription == nullptr || names == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        if (names[i] == nullptr)
            continue;
        const HierarchicalBone* bone =
            _skeletonDescription->getBone(_skeletonDescription->findBoneIndex(names[i]));
        if (bone != nullptr)
            _ikExcludedBones.push_back(bone->getSpecificBoneIndex());
    }
}

void GenericSpecificConverterMapping::addIkExcludedBonesByBoneId(
    PODArray<const HierarchicalBone*> bones)
{
    if (_skeletonDescription == nullptr)
        return;
    // Only bones whose index resolves in the current skeleton are excluded; the index, not the
    // pointer, is stored.
    for (const HierarchicalBone* bone : bones)
        if (bone != nullptr &&
            _skeletonDescription->getBone(bone->getSpecificBoneIndex()) != nullptr)
            _ikExcludedBones.push_back(bone->getSpecificBoneIndex());
}

// ---- axes ----

void GenericSpecificConverterMapping::setUpAxis(const Vector3& axis)
{
    // Normalized before storing, and the rotations follow at once so they always match the axes.
    _upAxis = axis.getNormalized();
    recomputeAxisRotation();
}

void GenericSpecificConverterMapping::setFrontAxis(const Vector3& axis)
{
    _frontAxis = axis.getNormalized();
    recomputeAxisRotation();
}

void GenericSpecificConverterMapping::recomputeAxisRotation()
{
    // Built from the up axis as Z and the front axis as X.
    _axisRotation = Axis_Zx_toQuaternion(_upAxis, _frontAxis);
    _inverseAxisRotation = _axisRotation;
    // (x, y, z, -w) is the negated conjugate, which for a unit quaternion represents the inverse
    // rotation.
    _inverseAxisRotation.w = -_inverseAxisRotation.w;
}

// ---- mirrors and ground ----

void GenericSpecificConverterMapping::initChannelMirrorSources(int limbCount)
{
    // A negative count is treated as zero.
    const size_t n = limbCount > 0 ? static_cast<size_t>(limbCount) : 0;
    _channelMirrorSources.resize(n);
    std::fill(_channelMirrorSources.begin(), _channelMirrorSources.end(), -1);
    // Cleared before resizing, so every entry is a fresh source with an empty list, as
    // allocateSources requires; resizing alone would keep the old entries.
    _effectorMirrorSources.clear();
    _effectorMirrorSources.resize(n);
}

void GenericSpecificConverterMapping::setGroundHeights(float h)
{
    // One height per current limb; limbs added afterwards have no entry until this is called
    // again.
    _groundHeightArray.resize(_limbBones.size());
    std::fill(_groundHeightArray.begin(), _groundHeightArray.end(), h);
}

// ---- cache permissions ----

bool GenericSpecificConverterMapping::isCacheAllowedOn(const GenericSpecificConverterBone* part,
                                                       int chain) const
{
    // A null part or a chain other than 0 or 1 gets the default.
    if (part == nullptr || chain < 0 || chain > 1)
        return _defaultCacheAllowed;
    const int bone = part->getFirstBoneOfChain(static_cast<unsigned int>(chain));
    // Permissions are keyed by the chain's first bone; an unset chain or a bone past the list gets
    // the default.
    if (bone < 0 || static_cast<size_t>(bone) >= _cacheAllowed.size())
        return _defaultCacheAllowed;
    return _cacheAllowed[bone];
}

void GenericSpecificConverterMapping::setCacheAllowedOn(const GenericSpecificConverterBone* part,
                                                        int chain, bool allowed)
{
    if (part == nullptr || chain < 0 || chain > 1)
        return;
    const int bone = part->getFirstBoneOfChain(static_cast<unsigned int>(chain));
    // Bounded by the skeleton: a huge index must not grow the list.
    if (bone < 0 || _skeletonDescription == nullptr ||
        static_cast<size_t>(bone) >= _skeletonDescription->getBoneCount())
        return;
    // Growing fills the new entries with true. For example, size 2 and bone 5 gives size 6, with
    // entries 2 to 4 true and entry 5 set to allowed.
    const size_t old = _cacheAllowed.size();
    if (static_cast<size_t>(bone) >= old)
    {
        _cacheAllowed.resize(static_cast<size_t>(bone) + 1);
        std::fill(_cacheAllowed.begin() + old, _cacheAllowed.end(), true);
    }
    _cacheAllowed[bone] = allowed;
}

// ---- clearing and checking ----

void GenericSpecificConverterMapping::clearMappingPart()
{
    // Only the parts and the data indexed by part are cleared; the skeleton, pelvis, IK
    // exclusions, bone configurations, cache permissions and axes stay.
    _spineBones.clear();
    _limbBones.clear();
    _effectorBones.clear();
    _spineBoneNames.clear();
    _limbBoneNames.clear();
    _effectorBoneNames.clear();
    _channelMirrorSources.clear();
    _effectorMirrorSources.clear();
    _groundHeightArray.clear();
}

void GenericSpecificConverterMapping::finish()
{
    // Resets the whole mapping, including the parts through clearMappingPart.
    _cacheAllowed.clear();
    clearMappingPart();
    _pelvisBoneIndex = -1;
    _ikExcludedBones.clear();
    _boneConfigurations.clear();
    delete _skeletonDescription;
    _skeletonDescription = nullptr;
    // Back to Z up and X front, with the rotations recomputed to match.
    _upAxis = Vector3(0.0f, 0.0f, 1.0f);
    _frontAxis = Vector3(1.0f, 0.0f, 0.0f);
    recomputeAxisRotation();
    _blindDataInfo.clear();
    _squashStretchWeightsArray.clear();
    _bonesSnsScaleModes.clear();
}

bool GenericSpecificConverterMapping::checkSkeletonMapping(std::ostream* out) const
{
    // Without a skeleton, or with a pelvis index that names no bone, nothing else is checked.
    if (_skeletonDescription == nullptr ||
        _skeletonDescription->getBone(_pelvisBoneIndex) == nullptr)
    {
        if (out != nullptr)
            *out << "No pelvis bone; ";
        return false;
    }
    bool valid = true;
    for (const Array<GenericSpecificConverterBone>* parts :
         {&_spineBones, &_limbBones, &_effectorBones})
    {
        for (const GenericSpecificConverterBone& part : *parts)
        {
            for (unsigned int chain = 0; chain < 2; ++chain)
            {
                const int first = part.getFirstBoneOfChain(chain);
                const int last = part.getLastBoneOfChain(chain);
                // Only chain ends are compared with the pelvis, not the bones between them.
                if (first != _pelvisBoneIndex && last != _pelvisBoneIndex)
                    continue;
                // The loop goes on after a failure so that every offending chain is reported.
                valid = false;
                if (out != nullptr)
                    *out << "The chain from bone " << boneName(_skeletonDescription, first)
                         << " to " << boneName(_skeletonDescription, last)
                         << " contains the pelvis. The pelvis should not belong to any bone "
                            "chain.";
            }
        }
    }
    return valid;
}

} // namespace mvl
