// HierarchicalSkeletonDescription: a character's own skeleton in its rest pose, the bones it owns,
// its validation and the conversion from the version-0 layout.
#pragma once

#include "mvlCore/animation/mvlHierarchicalBone.h"
#include "mvlCore/math/types/mvlQuaternion.h"
#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"
#include "mvlCore/system/utils/mvlString.h"

#include <cstdint>

namespace mvl
{

class HierarchicalSkeletonDescriptionV0;

/// A tree of named bones, owned by the description. Bones are referred to everywhere by their
/// specificBoneIndex, and a valid description keeps the bone of index i at position i of its
/// list (loaders establish it with sortBonesByIndex). After a stream has filled a description,
/// callers check it with isSkeletonDescriptionValid before using it, then initSortedBones.
class MVL_API HierarchicalSkeletonDescription
{
    MVL_DECLARE_RTTI()

public:
    /// name, rootBone, bones (owned).
    static void addAttributes();
    MVL_DECLARE_RTTI_VIRTUAL()

    /// A description named "DefaultHierarchicalSkeletonDescriptionName" (what the type registry
    /// creates).
    HierarchicalSkeletonDescription();
    /// Empty skeleton, no root.
    explicit HierarchicalSkeletonDescription(const char* name);
    HierarchicalSkeletonDescription(const HierarchicalSkeletonDescription& other);
    /// Deep copy. The bones are numbered by their position in other's list (bone i gets index
    /// i), each copy attached to the copy of its father, so a father's children come in
    /// ascending index order; the root is the copy of other's root. sortedBoneIndices is copied.
    /// An empty source, or one without root, gives the same.
    HierarchicalSkeletonDescription& operator=(const HierarchicalSkeletonDescription& other);
    virtual ~HierarchicalSkeletonDescription();

    /// Deletes every bone (each once, also when listed twice), empties the name, nulls the root
    /// and empties sortedBoneIndices.
    virtual void clear();

    /// Same name and bone count, similar roots (HierarchicalBone::similar; two missing roots
    /// count as similar) and equal sortedBoneIndices.
    bool operator==(const HierarchicalSkeletonDescription& other) const;
    bool operator!=(const HierarchicalSkeletonDescription& other) const
    {
        return !(*this == other);
    }

    /// Replaces the content by the conversion of a version-0 skeleton: names, relative
    /// positions and "baseLocalOri" ("preRotation" is dropped). The old skeleton is checked first
    /// (its problems are logged); each bone takes the position of its old index, so references
    /// by old index keep naming the same bone. Ends with initSortedBones. False, leaving the
    /// description empty, when the old skeleton is not valid.
    bool createFrom(const HierarchicalSkeletonDescriptionV0& old);

    /// Rebuilds sortedBoneIndices: breadth-first from the root, the children of a bone in
    /// ascending name order. Needs a description whose root is set (empty result otherwise).
    void initSortedBones();
    /// Checks the bone list: no null or repeated entry; indices unique, not negative and below
    /// the bone count; children in the list; every bone reaching the root through its fathers;
    /// a root in the list without father. Every problem is logged as an error when verbose
    /// (function "isSkeletonDescriptionValid"). Linear in the bone count.
    bool isSkeletonDescriptionValid(bool verbose) const;
    /// Deletes the bones that the root, fathers and children reach but the bone list does not
    /// hold (a damaged file can make them, and nothing owns them), clearing every link to them.
    /// Returns their number; after a read, a non-zero count means a damaged description.
    size_t releaseStrayBones();
    /// Puts the bone of index i at position i. Needs a valid description (its indices are then a
    /// permutation of the positions). True when the order changed.
    bool sortBonesByIndex();

    // ---- building ----

    /// Appends a bone with the next index, attached to `father`; the first bone added without a
    /// father becomes the root when there is none. The description owns it.
    HierarchicalBone* addBone(const char* name, HierarchicalBone* father,
                              const Vector3& relativePos = Vector3(),
                              const Quaternion& localOri = Quaternion());
    /// Makes `bone` (one of the bones, or null) the root.
    void setRootBone(HierarchicalBone* bone) { _rootBone = bone; }
    void setName(const MvlString& name) { _name = name; }

    // ---- access ----

    const MvlString& getName() const { return _name; }
    const HierarchicalBone* getRootBone() const { return _rootBone; }
    HierarchicalBone* touchRootBone() { return _rootBone; }
    const Array<HierarchicalBone*>& getBones() const { return _bones; }
    size_t getBoneCount() const { return _bones.size(); }
    /// The bone at position `index`, or null outside 0 … count - 1.
    const HierarchicalBone* getBone(int index) const
    {
        return index >= 0 && static_cast<size_t>(index) < _bones.size() ? _bones[index] : nullptr;
    }
    HierarchicalBone* touchBone(int index)
    {
        return index >= 0 && static_cast<size_t>(index) < _bones.size() ? _bones[index] : nullptr;
    }
    /// Position of the first bone of that name, or -1.
    int findBoneIndex(const char* name) const;
    /// The bone indices breadth-first from the root, siblings by name (see initSortedBones).
    const PODArray<int64_t>& getSortedBoneIndices() const { return _sortedBoneIndices; }

private:
    MvlString _name;
    HierarchicalBone* _rootBone = nullptr;
    Array<HierarchicalBone*> _bones;
    PODArray<int64_t> _sortedBoneIndices;
};

/// For `top` and every bone below it, the dot products of its world position with each axis:
/// per axis the mean, the minimum and the maximum over those bones (visited depth first, children
/// in list order). All zero for a null top.
MVL_API void getPlanesValuesOnHierarchy(float& mean1, float& min1, float& max1, float& mean2,
                                        float& min2, float& max2, float& mean3, float& min3,
                                        float& max3, const HierarchicalBone* top,
                                        const Vector3& axis1, const Vector3& axis2,
                                        const Vector3& axis3);

} // namespace mvl
