// HierarchicalBone: one bone of a skeleton description, placed relative to its father, with the
// cached tree queries (depth, height, child-count signature, world transform) and the shape
// comparisons the automatic mapping uses.
#pragma once

#include "mvlCore/math/types/mvlQuaternion.h"
#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/containers/mvlSet.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"
#include "mvlCore/system/utils/mvlString.h"

#include <cstdint>

namespace mvl
{

class HierarchicalBone;

/// Bones of one group, in ascending specificBoneIndex.
using BoneGroup = PODArray<const HierarchicalBone*>;

/// One bone: a name, a position and an orientation relative to its father (world values for a
/// root), the father and the children in attachment order. A bone never owns another bone: the
/// skeleton description owns them all. Father and child links are kept consistent in both
/// directions and never form a cycle (setFather refuses one).
///
/// The derived values (depth, height, child-count signature, world transform) are cached and
/// recomputed on demand, so const queries write the caches: one thread at a time per skeleton.
class MVL_API HierarchicalBone
{
    MVL_DECLARE_RTTI()

public:
    /// The attribute table: name, relativePos, localOri, father, children, specificBoneIndex.
    static void addAttributes();

    /// A bone named "DefaultHierarchicalBoneName" (what the type registry creates).
    HierarchicalBone();
    explicit HierarchicalBone(const char* name);
    /// Stores the values, then attaches the bone to `father` (appended to its children).
    HierarchicalBone(const char* name, HierarchicalBone* father, int specificBoneIndex);
    /// As above with a relative position and a local orientation (stored as given, not
    /// normalised).
    HierarchicalBone(const char* name, HierarchicalBone* father, const Vector3& relativePos,
                     const Quaternion& localOri, int specificBoneIndex);
    /// Deep copy of the branch below `other`: every descendant is copied, the copies attached in
    /// the same order. The copy records `father` without being appended to its children. The
    /// copied descendants are new heap bones that belong to the caller (reach them through
    /// getSubNodes), as does the copy itself when it was made with new.
    HierarchicalBone(const HierarchicalBone& other, HierarchicalBone* father);
    /// The same with other's father.
    HierarchicalBone(const HierarchicalBone& other);
    HierarchicalBone& operator=(const HierarchicalBone&) = delete;
    ~HierarchicalBone();

    const MvlString& getName() const { return _name; }
    void setName(const MvlString& name) { _name = name; }
    int getSpecificBoneIndex() const { return _specificBoneIndex; }
    void setSpecificBoneIndex(int index) { _specificBoneIndex = index; }

    // ---- tree ----

    /// Re-parents the bone: it leaves its former father's children and is appended to f's (f may
    /// be null: the bone becomes a root). Refused, with a warning and false, when f is the bone
    /// itself or one of its descendants: the tree stays as it was.
    bool setFather(HierarchicalBone* f);
    /// Removes the first occurrence of c from the children (later ones move up) and clears c's
    /// father. Nothing else when c is not a child.
    void removeChild(HierarchicalBone* c);
    /// Detaches every current child (they become roots), then attaches the bones of `children` in
    /// order (setFather). Readers of the "children" attribute rebuild the links this way.
    void setChildren(const Array<HierarchicalBone*>& children);
    const Array<HierarchicalBone*>& getChildren() const { return _children; }
    const HierarchicalBone* getFather() const { return _father; }
    /// The father, modifiable (not owned).
    HierarchicalBone* touchFather() const { return _father; }

    // ---- transforms (positions unscaled) ----

    const Vector3& getLocalPosUnscaled() const { return _relativePosition; }
    void setLocalPos(const Vector3& position);
    const Quaternion& getLocalOri() const { return _localOrientation; }
    /// Stores q / sqrt(|q|^2 + 1e-37): a zero quaternion stays zero.
    void setLocalOri(const Quaternion& q);
    /// World position: the father's world position plus the father's world orientation applied
    /// to the relative position (the relative position itself for a root).
    const Vector3& getWorldPosUnscaled() const;
    /// World orientation: father's world orientation * local orientation (local for a root).
    const Quaternion& getWorldOri() const;
    /// Stores the relative position that puts the bone at world position p.
    void setWorldPos(const Vector3& p);
    /// Stores the (normalised) local orientation that gives world orientation q.
    void setWorldOri(const Quaternion& q);
    /// Brings the world cache up to date (the stale ancestors first).
    void computeCache() const;
    /// Marks the world cache of the bone and of all its descendants stale.
    void setCacheDirty();

    // ---- shape queries ----

    /// Number of ancestors.
    int depth() const;
    /// Length of the longest downward path (0 for a leaf).
    int height() const;
    /// For every child, that child's number of children, in ascending order.
    const PODArray<int>& getChildCountSignature() const;
    /// Same name, relative positions within 1e-5 per component, local orientations within 1e-5
    /// (or opposite: q and -q are one rotation), fathers of the same name when both have one,
    /// and children that pair up one to one by name, each pair similar, all the way down.
    bool similar(const HierarchicalBone& other) const;
    /// levels[0] = {this}, levels[k + 1] = the children of the bones of levels[k]; stops before
    /// the first empty level.
    void getSubNodes(Array<MvlSet<const HierarchicalBone*>>& levels) const;

    /// Replaces the set by the leaves of the branches that start at its bones.
    static void getLeaves(MvlSet<const HierarchicalBone*>& bones);
    /// Same height and, level by level, the same multiset of child-count signatures.
    static bool isomorphic(const HierarchicalBone* a, const HierarchicalBone* b);
    /// Groups of branches below `bone` that have the same shape (the two legs, the two arms of
    /// a biped): pairs of equally shaped branches with different fathers climb together from the
    /// leaves while their fathers have the same shape too, the fathers standing for them; the
    /// groups of 2 or 3 branches, and the groups of more split by child-count signature, are
    /// returned in the order found, each in ascending bone index, without a group whose first
    /// member is already in an earlier one. Depends only on the tree and the bone indices. True
    /// when a group was found.
    static bool isomorphicSubBranches(const HierarchicalBone* bone, Array<BoneGroup>& groups);
    /// The deepest bone that lies on the path from `top` (or from the root, for a bone that
    /// `top` is not an ancestor of) to every bone of the list; a bone counts as its own
    /// ancestor. Null for fewer than two bones.
    static const HierarchicalBone*
    findLowestCommonAncester(const HierarchicalBone* top,
                             const PODArray<const HierarchicalBone*>& bones);

private:
    // Clears links to stray bones in place (releaseStrayBones).
    friend class HierarchicalSkeletonDescription;

    enum CacheFlag : uint8_t
    {
        DepthStale = 1,
        HeightStale = 2,
        SignatureStale = 4,
        WorldStale = 8,
        AllStale = 15,
    };

    /// The setter of the "father" attribute (a refusal is logged by setFather).
    void setFatherFromFile(HierarchicalBone* f);
    bool isAncestorOf(const HierarchicalBone* bone) const;
    void childrenChanged();
    void markHeightStaleUpwards();
    void markStaleDownwards(uint8_t flag);
    void copyBranchFrom(const HierarchicalBone& other);

    MvlString _name;
    Vector3 _relativePosition;
    Quaternion _localOrientation;
    HierarchicalBone* _father = nullptr;
    Array<HierarchicalBone*> _children;
    int _specificBoneIndex = 0;

    // Caches. Invariants that keep invalidation cheap: a bone whose depth or world cache is
    // stale has every descendant's stale too; a bone whose height is stale has every ancestor's
    // stale too. So marking stops at the first bone already marked.
    mutable uint8_t _stale = AllStale;
    mutable int _depth = 0;
    mutable int _height = 0;
    mutable PODArray<int> _signature;
    mutable Vector3 _worldPosition;
    mutable Quaternion _worldOrientation;
};

} // namespace mvl
