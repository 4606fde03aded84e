// The version-0 skeleton classes: bones and description as old mapping files store them. Read
// from those files, converted by HierarchicalSkeletonDescription::createFrom, never written by
// the library itself (except to build test files of the old layout).
#pragma once

#include "mvlCore/math/types/mvlQuaternion.h"
#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"
#include "mvlCore/system/utils/mvlString.h"

namespace mvl
{

/// A version-0 bone: a plain record. Father and children are not owned and not kept consistent;
/// the conversion uses the fathers only.
struct MVL_API HierarchicalBoneV0
{
    MVL_DECLARE_RTTI()
    /// name, relativePos, baseLocalOri, preRotation, father, children, specificBoneIndex.
    static void addAttributes();

    HierarchicalBoneV0();
    ~HierarchicalBoneV0();
    HierarchicalBoneV0(const HierarchicalBoneV0&) = delete;
    HierarchicalBoneV0& operator=(const HierarchicalBoneV0&) = delete;

    MvlString _name;
    Vector3 _relativePos;
    Quaternion _baseLocalOri;
    /// Not used by the conversion.
    Quaternion _preRotation;
    HierarchicalBoneV0* _father = nullptr;
    Array<HierarchicalBoneV0*> _children;
    int _specificBoneIndex = 0;

    const MvlString& getName() const { return _name; }
    int getSpecificBoneIndex() const { return _specificBoneIndex; }
    const HierarchicalBoneV0* getFather() const { return _father; }
};

/// A version-0 skeleton: owns its bones.
class MVL_API HierarchicalSkeletonDescriptionV0
{
    MVL_DECLARE_RTTI()

public:
    /// name, rootBone, bones (owned).
    static void addAttributes();
    MVL_DECLARE_RTTI_VIRTUAL()

    HierarchicalSkeletonDescriptionV0() = default;
    HierarchicalSkeletonDescriptionV0(const HierarchicalSkeletonDescriptionV0&) = delete;
    HierarchicalSkeletonDescriptionV0& operator=(const HierarchicalSkeletonDescriptionV0&) = delete;
    virtual ~HierarchicalSkeletonDescriptionV0();

    /// Deletes every bone (each once, also when listed twice), empties the name, nulls the root.
    virtual void clear();

    /// Appends a bone with the next index, linked to `father` both ways; the first bone added
    /// without a father becomes the root when there is none.
    HierarchicalBoneV0* addBone(const char* name, HierarchicalBoneV0* father,
                                const Vector3& relativePos = Vector3(),
                                const Quaternion& baseLocalOri = Quaternion());

    /// The structural check of the current description (bone list, indices, a path from every
    /// bone to the root), logging each problem as an error when verbose.
    bool isSkeletonDescriptionValid(bool verbose) const;

    MvlString _name;
    HierarchicalBoneV0* _rootBone = nullptr;
    Array<HierarchicalBoneV0*> _bones;
};

} // namespace mvl
