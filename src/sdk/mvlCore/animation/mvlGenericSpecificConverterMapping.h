// GenericSpecificConverterMapping: how a character's own skeleton maps onto the generic one
// (pelvis, spines, limbs, effectors, ragdoll bodies, blind data), and its mapping files.
#pragma once

#include "mvlCore/animation/mvlBlindData.h"
#include "mvlCore/animation/mvlBonePhysicConfiguration.h"
#include "mvlCore/animation/mvlEffectorMirrorSource.h"
#include "mvlCore/animation/mvlGenericSpecificConverterBone.h"
#include "mvlCore/animation/mvlHierarchicalSkeletonDescription.h"
#include "mvlCore/math/types/mvlQuaternion.h"
#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"
#include "mvlCore/system/utils/mvlString.h"

#include <cstddef>
#include <fstream>
#include <iosfwd>

namespace mvl
{

class BinaryStream;
class DataItem;
class XMLStream;
class GenericSpecificConverterMappingV0;
class GenericSpecificConverterMappingV1;
class GenericSpecificConverterMappingV2;
class GenericSpecificConverterMappingV3;
class GenericSpecificConverterMappingV4;
class GenericSpecificConverterMappingV5;
class FileProgress;
class Progress;
struct LegacyMappingFields;

/// The mapping of a skeleton onto the generic skeleton. It owns a private copy of the skeleton;
/// parts refer to bones by specificBoneIndex (-1: none), so they stay valid as long as the
/// skeleton is not replaced. Not copyable: copy through a binary stream (copyFrom). Built and
/// loaded by one thread, then only read.
///
/// Mapping files, binary (a 4-byte version, then the mapping in the binary stream format) or XML
/// (a root "mvmpContainer" with a "Version" attribute holding the mapping object), are read in
/// every version 0 to 6 and written in version 6. The loaders return:
///   0  loaded;
///   1  no such file (the path overloads);
///   2  unsupported version (outside 0 … 6), or content the streams cannot read: truncated or
///      damaged data, an attribute list of another version, an XML document that does not parse,
///      has no element below the root, or holds no mapping object of the version's class;
///   3  the mapping holds no skeleton;
///   4  refused, with every reason logged: the skeleton fails isSkeletonDescriptionValid (null
///      or repeated bones, indices repeated, negative or not below the bone count, fathers that
///      cycle or leave the skeleton, no root, a root with a father), or the pelvis, a chain end
///      or an IK-excluded bone names a bone outside the skeleton (an index outside -1 … count - 1;
///      in versions 0 to 4 a bone that is not in the skeleton's bone list).
/// What a file gets wrong beyond that is repaired, with a warning, and the load succeeds:
///   - bones stored out of index order are put in order (references name indices: nothing else
///     changes);
///   - per-bone arrays of another length than the bone count are padded or cut: bone
///     configurations (padded with defaults), squash-and-stretch weights (1.0) and scale modes
///     (0); a cache permission list longer than the bone count is cut;
///   - per-limb arrays of another length than the limb count are padded or cut: channel mirror
///     sources (-1), effector mirror sources (empty) and ground heights (0); a channel mirror
///     source outside -1 … limb count - 1, or an effector mirror source outside -1 … effector
///     count - 1, becomes -1.
/// A load starts with finish(); a failed load leaves the mapping as far as it got (callers
/// discard it). Loaded mappings have their sortedBoneIndices rebuilt.
class MVL_API GenericSpecificConverterMapping
{
    MVL_DECLARE_RTTI()

public:
    /// skeletonDescription (owned), pelvisBoneIndex, spineBones, limbBones, effectorBones,
    /// spineBoneNames, limbBoneNames, effectorBoneNames, ikExcludedBones, upAxis, frontAxis,
    /// boneConfigurations, channelMirrorSources, effectorMirrorSources, groundHeightArray,
    /// blindDataInfo, squashStretchWeightsArray, cacheAllowed, bonesSnsScaleModes.
    static void addAttributes();

    /// The version the savers write.
    static constexpr int _currentVersionNumber = 6;

    /// Empty: no skeleton, no pelvis, no parts, up axis (0, 0, 1), front axis (1, 0, 0).
    GenericSpecificConverterMapping();
    GenericSpecificConverterMapping(const GenericSpecificConverterMapping&) = delete;
    GenericSpecificConverterMapping& operator=(const GenericSpecificConverterMapping&) = delete;
    ~GenericSpecificConverterMapping();

    /// Replaces the content by a deep copy of `other`, written to and read back from a binary
    /// stream (how mappings are copied), and rebuilds the skeleton's sortedBoneIndices. False
    /// when the copy could not be read back (the mapping is then left empty).
    bool copyFrom(const GenericSpecificConverterMapping& other);

    // ---- skeleton and pelvis ----

    const HierarchicalSkeletonDescription* getSkeletonDescription() const
    {
        return _skeletonDescription;
    }
    HierarchicalSkeletonDescription* touchSkeletonDescription() { return _skeletonDescription; }
    /// finish(), then the mapping's skeleton becomes a deep copy of d (which may be the
    /// mapping's own skeleton), the pelvis its root, and every bone gets a default configuration,
    /// a squash-and-stretch weight of 1.0 and scale mode 0.
    void duplicateHierarchicalSkeletonDescription(const HierarchicalSkeletonDescription& d);
    int getPelvisBoneIndex() const { return _pelvisBoneIndex; }
    /// Stores the bone's index (-1 for null).
    void setPelvis(const HierarchicalBone* bone);
    /// The first skeleton bone of that name (exact comparison) becomes the pelvis. False, with a
    /// warning, when there is no skeleton or no such bone.
    bool setPelvis(const char* name);

    // ---- parts ----

    /// A spine whose extension chain runs from bone `firstIndex` to bone `lastIndex`, the plane
    /// and flag given to both chains. Its index; -1 no skeleton, -2 a bone not found (warnings).
    int addSpine(int firstIndex, int lastIndex, bool computeFullExtentLength,
                 const Vector3& ikNormalPlane);
    /// Appends the part; returns its index.
    int addSpine(const GenericSpecificConverterBone& part);
    /// A limb: the extension bones are required, the auxiliary ones optional (both -1) but never
    /// one without the other. Its index; -1 no skeleton, -2 a required bone not found or a lone
    /// auxiliary end, -3 the hierarchy check failed (warnings).
    int addLimb(SkeletonPartType::Value type, int firstAux, int lastAux, int firstExt, int lastExt,
                CoronalPlaneLocation::Value coronal, TransversePlaneLocation::Value transverse,
                SagittalPlaneLocation::Value sagittal, bool auxFullExtent, bool extFullExtent,
                const Vector3& auxPlane, const Vector3& extPlane);
    /// Appends the part after isConverterBoneHierarchyCorrect against the limbs; its index, or
    /// -3 when the check fails.
    int addLimb(const GenericSpecificConverterBone& part);
    /// An effector, with the rules and codes of addLimb.
    int addEffector(SkeletonPartType::Value type, int firstAux, int lastAux, int firstExt,
                    int lastExt, bool auxFullExtent, bool extFullExtent, const Vector3& auxPlane,
                    const Vector3& extPlane);
    /// Appends the part after isConverterBoneHierarchyCorrect against the effectors; its index,
    /// or -3.
    int addEffector(const GenericSpecificConverterBone& part);
    const Array<GenericSpecificConverterBone>& getSpineBones() const { return _spineBones; }
    const Array<GenericSpecificConverterBone>& getLimbBones() const { return _limbBones; }
    const Array<GenericSpecificConverterBone>& getEffectorBones() const { return _effectorBones; }
    /// The part lists, modifiable without the checks of the add functions.
    Array<GenericSpecificConverterBone>& touchSpineBones() { return _spineBones; }
    Array<GenericSpecificConverterBone>& touchLimbBones() { return _limbBones; }
    Array<GenericSpecificConverterBone>& touchEffectorBones() { return _effectorBones; }

    // ---- names (display names parallel to the parts; may be shorter) ----

    /// Stores name i; a list shorter than i + 1 first grows to the part count (new names empty)
    /// when i is below it, else the call is ignored.
    void setSpineBoneName(size_t index, const MvlString& name);
    void setLimbBoneName(size_t index, const MvlString& name);
    void setEffectorBoneName(size_t index, const MvlString& name);
    /// Name i, or an empty string beyond the list.
    void getSpineBoneName(MvlString& out, size_t index) const;
    void getLimbBoneName(MvlString& out, size_t index) const;
    void getEffectorBoneName(MvlString& out, size_t index) const;
    const Array<MvlString>& getSpineBoneNames() const { return _spineBoneNames; }
    const Array<MvlString>& getLimbBoneNames() const { return _limbBoneNames; }
    const Array<MvlString>& getEffectorBoneNames() const { return _effectorBoneNames; }
    /// Names every limb from its side, position and type (RightArm, LeftFrontLeg …) and every
    /// effector from the longest common part of its bones' names ("Effector" when none).
    void computeAutomaticNames();

    // ---- inverse kinematics ----

    /// Appends the index of the first bone of each name; unknown names are skipped.
    void addIkExcludedBonesByBoneName(const char** names, int count);
    /// Appends the index of each bone whose index names a skeleton bone.
    void addIkExcludedBonesByBoneId(PODArray<const HierarchicalBone*> bones);
    const PODArray<int>& getIkExcludedBones() const { return _ikExcludedBones; }

    // ---- axes ----

    /// Store the normalised axis and recompute the axis rotation (Axis_Zx_toQuaternion(up,
    /// front)) and its inverse.
    void setUpAxis(const Vector3& axis);
    void setFrontAxis(const Vector3& axis);
    const Vector3& getUpAxis() const { return _upAxis; }
    const Vector3& getFrontAxis() const { return _frontAxis; }
    const Quaternion& getAxisRotation() const { return _axisRotation; }
    const Quaternion& getInverseAxisRotation() const { return _inverseAxisRotation; }

    // ---- ragdoll, mirrors, ground, blind data, squash and stretch ----

    const Array<BonePhysicConfiguration>& getBoneConfigurations() const
    {
        return _boneConfigurations;
    }
    Array<BonePhysicConfiguration>& touchBoneConfigurations() { return _boneConfigurations; }
    /// Every limb's mirror source -1 and its effector mirror list empty, for limbCount limbs.
    void initChannelMirrorSources(int limbCount);
    const PODArray<int>& getChannelMirrorSources() const { return _channelMirrorSources; }
    PODArray<int>& touchChannelMirrorSources() { return _channelMirrorSources; }
    const Array<EffectorMirrorSource>& getEffectorMirrorSources() const
    {
        return _effectorMirrorSources;
    }
    Array<EffectorMirrorSource>& touchEffectorMirrorSources() { return _effectorMirrorSources; }
    /// One ground height h per limb.
    void setGroundHeights(float h);
    const PODArray<float>& getGroundHeightArray() const { return _groundHeightArray; }
    PODArray<float>& touchGroundHeightArray() { return _groundHeightArray; }
    const Array<BlindData>& getBlindDataInfo() const { return _blindDataInfo; }
    Array<BlindData>& touchBlindDataInfo() { return _blindDataInfo; }
    const PODArray<float>& getSquashStretchWeightsArray() const
    {
        return _squashStretchWeightsArray;
    }
    PODArray<float>& touchSquashStretchWeightsArray() { return _squashStretchWeightsArray; }
    /// Per bone; the values are stored, not interpreted.
    const PODArray<int>& getBonesSnsScaleModes() const { return _bonesSnsScaleModes; }
    PODArray<int>& touchBonesSnsScaleModes() { return _bonesSnsScaleModes; }

    // ---- cache permissions (per bone, indexed by the first bone of a chain) ----

    /// The entry of the chain's first bone, or the default (true unless set) for a bone beyond
    /// the list, a chain without first bone or a null part.
    bool isCacheAllowedOn(const GenericSpecificConverterBone* part, int chain) const;
    /// Stores the flag of the chain's first bone, growing the list with true entries up to it.
    /// Ignored for a chain without first bone, a null part, and a bone that is not a bone of
    /// the skeleton.
    void setCacheAllowedOn(const GenericSpecificConverterBone* part, int chain, bool allowed);
    const PODArray<bool>& getCacheAllowed() const { return _cacheAllowed; }
    bool getDefaultCacheAllowed() const { return _defaultCacheAllowed; }
    void setDefaultCacheAllowed(bool allowed) { _defaultCacheAllowed = allowed; }

    // ---- clearing and checking ----

    /// Empties the parts, their names, the mirror sources and the ground heights.
    void clearMappingPart();
    /// Back to the empty mapping: the cache list, the parts, the pelvis, the IK exclusions, the
    /// configurations, the skeleton (deleted), the axes, the blind data and the per-bone arrays.
    void finish();
    /// False when there is no pelvis ("No pelvis bone; ") or when the pelvis is the first or last
    /// bone of a chain (one message per chain). Messages go to `out` when given, never to the log.
    bool checkSkeletonMapping(std::ostream* out) const;

    // ---- automatic mapping and ragdoll (mvlGenericSpecificConverterMappingAutomatic.cpp,
    //      mvlGenericSpecificConverterMappingRagdoll.cpp) ----

    /// Guesses every part from the skeleton's shape and the axes: limbs from the groups of
    /// isomorphic branches, effectors below them, the pelvis, the spines, the other appendages,
    /// the names, the mirror sources, the IK exclusions and, for a simple biped, the IK planes.
    /// The parts, names, IK exclusions and mirror sources are rebuilt from nothing, and every
    /// limb gets a ground height of 0. Wherever several bones are taken in turn (the branches of
    /// a group, the limbs of a pair, the effectors of a limb) they are taken in ascending bone
    /// index, so the result depends only on the skeleton and never on where the bones live in
    /// memory. False, leaving the mapping unchanged, when there is no skeleton, the skeleton is
    /// not valid (or not in index order), or it has no isomorphic branches. Reports its phases
    /// to `progress` when given.
    bool computeAutomaticMapping(float bendFactor, float straightAngle,
                                 Progress* progress = nullptr);
    /// Adds a limb per branch root of the group (ascending bone index), typed and placed on the
    /// body from the branch's positions against the body-wide ranges, each with its effectors;
    /// a pair of limbs mirror each other, a single limb and every other appendage
    /// (otherAppendages true) mirror themselves. Chains shorter than minimumLength are skipped.
    void addLimbs(const BoneGroup& roots, const Vector3& sideAxis, float minFront, float maxFront,
                  float minUp, float maxUp, float bendFactor, float straightAngle,
                  bool otherAppendages, int minimumLength);
    /// Moves the split between the auxiliary and the extension chain of a limb to where its
    /// chain bends, or drops the auxiliary chain of a nearly straight one, and appends the
    /// straight and the very short bones of arms and legs to the IK exclusions. Limbs without
    /// auxiliary chain are left alone.
    void refineLimb(GenericSpecificConverterBone& limb, float bendFactor, float straightAngle);
    /// Adds an effector per leaf below the limb's last extension bone (ascending bone index),
    /// its chain starting just below the last branching it shares with another leaf, and appends
    /// the index of every effector added.
    void addEffectors(const GenericSpecificConverterBone& limb, PODArray<int>& effectorIndices);
    /// Appends the bones of a chain of `part` from its last bone up to its first (or to the root
    /// when the first bone is not above it), in first-to-last order when fromFirst. Nothing for
    /// a chain without last bone.
    static void buildBoneChain(PODArray<const HierarchicalBone*>& out,
                               const Array<HierarchicalBone*>& bones,
                               const GenericSpecificConverterBone& part, int chain, bool fromFirst);
    /// bendingSide x (position of bone lastIndex - position of bone firstIndex), in the frame of
    /// bone firstIndex, snapped to the nearest signed unit axis. Zero when a bone is missing.
    Vector3 getIkNormalPlaneFromWorldBendingSide(const Vector3& bendingSide, int firstIndex,
                                                 int lastIndex) const;
    /// For exactly two legs, two arms and one other appendage: the legs' extension planes from
    /// the front axis, the arms' auxiliary planes from the up axis, the appendage's and every
    /// spine's extension plane from the negated front axis. Other mappings are left alone.
    void computeSimpleBipedIkNormalPlanes();

    /// Derives the ragdoll from the parts: with reset, every configuration back to its default
    /// and not in use, then rigid bodies on the limbs' extension chains (not on IK-excluded
    /// bones, not twice on a shared bone), the spines' end bones and the pelvis, then the sizes
    /// and, with reset, the joint limits. Without reset only the pelvis and the sizes are
    /// completed. False, changing nothing, without skeleton or pelvis or when the configuration
    /// count is not the bone count (a warning says which).
    bool autoConfigureRagdoll(bool reset);
    /// Half sizes of the bodies marked automaticDimensions (of all bodies when `all`) from the
    /// distances to the next bodies, ratio being the width-to-length ratio; then every
    /// cylinder, capsule and sphere drops its unused half sizes. False, changing nothing, outside
    /// the domain of autoConfigureRagdoll.
    bool computeAutomaticBoneConfigurationSizes(bool all, float ratio);
    /// Joint limits of every spine, limb and effector (degrees). False, changing nothing, outside
    /// the domain of autoConfigureRagdoll.
    bool computeAutomaticJointLimits();
    /// Joint limits of the two chains of one part: inner bones bend by up to bendRange (radians)
    /// about their IK plane's axes, IK-excluded inner bones not at all, the chain ends by
    /// +-auxiliaryEndLimit and +-extensionEndLimit (radians). Needs the ragdoll's domain.
    void computeAutomaticJointLimits(const GenericSpecificConverterBone& part, float bendRange,
                                     float auxiliaryEndLimit, float extensionEndLimit);
    /// Bending-plane normal of a chain (b0 … bm-1), in the frame of b0; (0, -1, 0) when there is
    /// no usable plane (fewer than two bones, or a degenerate one).
    static Vector3 computeIkNormalPlane(const PODArray<const HierarchicalBone*>& bones,
                                        const Vector3& up);
    /// The rigid bodies in their stable order (pelvis, spines, limbs, effectors; each chain from
    /// its first bone down) in rigidBodyBones, and per bone its position there or -1 in
    /// boneRigidBodies (both replaced). Returns the number of rigid bodies.
    static int findRigidBodiesBoneCorrespondances(PODArray<int>& rigidBodyBones,
                                                  PODArray<int>& boneRigidBodies,
                                                  const GenericSpecificConverterMapping* mapping);

    // ---- files (codes in the class comment) ----

    // The savers and loaders that take a `progress` (may be null) start it and report their
    // phases: pack and write for a save; read, parse, convert (from an older version) and finish
    // for a load. It ends with a success at 1, or a failure with the reason, and is left without
    // a child or listener of the operation.

    /// Writes version 6: 0, or 1 when the file cannot be written.
    int saveMapping(const char* path, Progress* progress = nullptr) const;
    int saveMapping(std::ofstream& out, Progress* progress = nullptr) const;
    int saveMapping(std::ostream& out, Progress* progress = nullptr) const;
    /// Writes the XML form under a root "mvmpContainer": 0, or 1 when the file cannot be
    /// written.
    int saveMappingXML(const char* path, Progress* progress = nullptr) const;
    /// Adds "Version" = 6 to item and packs the mapping into it.
    void saveMappingXMLStream(XMLStream& stream, DataItem& item) const;
    int loadMapping(const char* path, Progress* progress = nullptr);
    /// Reads from the stream's position; after a successful read the position is just past the
    /// mapping's data, so that a caller can read on.
    int loadMapping(std::ifstream& in, Progress* progress = nullptr);
    int loadMapping(std::istream& in, Progress* progress = nullptr);
    int loadMappingXML(const char* path, Progress* progress = nullptr);
    /// Reads the mapping object below `container` (its "Version" attribute, 0 when absent,
    /// selects the class). The typeName of the container's first element is set to the version
    /// class's name first: files of versions 0 to 5 were written under the unversioned name.
    int loadMappingXMLStream(XMLStream& stream, DataItem& container);

    /// The checks and repairs every load ends with, for a mapping read as part of another file
    /// (a character) from a file of `version`: frees the bones the read linked but no bone list
    /// holds (and, within a BoneReadScope, those nothing refers to), validates the skeleton,
    /// puts its bones in index order, checks every bone reference, fits the per-bone and
    /// per-limb arrays and rebuilds sortedBoneIndices. 0, 3 (no skeleton) or 4 (refused), with the
    /// reasons logged; the rule is in the class comment.
    int validateAfterRead(int version);

    // ---- older versions ----

    /// Convert a mapping of an older version into this one (finish() first). False, with the
    /// reason logged, when the old mapping has no skeleton, its skeleton is not valid, or it
    /// refers to bones outside its skeleton; the mapping is then left as far as it got.
    bool createFromV0(GenericSpecificConverterMappingV0& old);
    bool createFromV1(GenericSpecificConverterMappingV1& old);
    bool createFromV2(GenericSpecificConverterMappingV2& old);
    bool createFromV3(GenericSpecificConverterMappingV3& old);
    bool createFromV4(GenericSpecificConverterMappingV4& old);
    bool createFromV5(GenericSpecificConverterMappingV5& old);
    /// Fills a version-5 mapping (character files of versions 1 to 5 embed one): the skeleton
    /// deep-copied, the arrays copied, the blend-shape blind data regrouped (other types are
    /// dropped), the scale modes padded or cut to the bone count.
    void exportToV5(GenericSpecificConverterMappingV5& out) const;

private:
    /// Steps 1 to 6 of the conversion of versions 0 to 4 (skeleton, pelvis, parts, IK bones,
    /// axes, configurations and per-limb arrays).
    bool convertPointerBasedMapping(const LegacyMappingFields& old);
    /// Read the object of a file of that version into this mapping, converting older versions:
    /// 0 read, 2 unreadable, 3 no skeleton, 4 not convertible. `progress` hears of the parse and
    /// the conversion.
    int readVersionObject(BinaryStream& stream, int version, FileProgress& progress);
    int readVersionElement(XMLStream& stream, DataItem& container, int version,
                           FileProgress& progress);
    /// loadMappingXMLStream with the phases of the load reported to `progress`.
    int loadMappingElement(XMLStream& stream, DataItem& container, FileProgress& progress);
    bool checkBoneReferences() const;
    void repairArrayLengths(int version);
    /// Version-0 files carry no usable rigid-body set-up: the automatic ragdoll configuration
    /// runs here when their configuration count did not match the bone count.
    void configureRagdollAfterVersion0Load();
    void recomputeAxisRotation();

    bool _defaultCacheAllowed = true;
    HierarchicalSkeletonDescription* _skeletonDescription = nullptr;
    int _pelvisBoneIndex = -1;
    Array<GenericSpecificConverterBone> _spineBones;
    Array<GenericSpecificConverterBone> _limbBones;
    Array<GenericSpecificConverterBone> _effectorBones;
    Array<MvlString> _spineBoneNames;
    Array<MvlString> _limbBoneNames;
    Array<MvlString> _effectorBoneNames;
    PODArray<int> _ikExcludedBones;
    Vector3 _upAxis = Vector3(0.0f, 0.0f, 1.0f);
    Vector3 _frontAxis = Vector3(1.0f, 0.0f, 0.0f);
    Quaternion _axisRotation;
    Quaternion _inverseAxisRotation;
    Array<BonePhysicConfiguration> _boneConfigurations;
    PODArray<int> _channelMirrorSources;
    Array<EffectorMirrorSource> _effectorMirrorSources;
    PODArray<float> _groundHeightArray;
    Array<BlindData> _blindDataInfo;
    PODArray<float> _squashStretchWeightsArray;
    PODArray<int> _bonesSnsScaleModes;
    PODArray<bool> _cacheAllowed;
};

/// For each chain of `part` with both ends: no ancestor of the chain's first bone may be the
/// last extension bone of a part of `list` (message naming that part); with all four ends set,
/// the last auxiliary bone must be the first extension bone or one of its ancestors. Chain ends
/// must lie in the skeleton and a chain needs both ends or none. False, with a warning, on the
/// first failure (also without a skeleton).
MVL_API bool isConverterBoneHierarchyCorrect(const GenericSpecificConverterBone& part,
                                             HierarchicalSkeletonDescription* skeleton,
                                             const Array<GenericSpecificConverterBone>& list);

} // namespace mvl
