// GenericSpecificConverterBone: one spine, limb or effector of a converter mapping.
#pragma once

#include "mvlCore/animation/mvlConverterPartFields.h"
#include "mvlCore/animation/mvlSkeletonPartTypes.h"
#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/mvlExport.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"

namespace mvl
{

class HierarchicalBone;
struct GenericSpecificConverterBoneV0;

/// One part of a mapping: up to two bone chains, the auxiliary chain (0, a shoulder or a hip)
/// and the extension chain (1, the arm or leg proper), each running from its first to its last
/// bone down the hierarchy. Bones are specificBoneIndex values, -1 for none; a chain is usable
/// when both its ends are set (hasChain).
class MVL_API GenericSpecificConverterBone : public ConverterPartFields<int, -1>
{
    MVL_DECLARE_RTTI()

public:
    /// type, firstAuxiliary, lastAuxiliary, firstExtension, lastExtension, coronalLocation,
    /// transverseLocation, sagittalLocation, auxiliary/extensionIkNomalPlane,
    /// auxiliary/extensionComputeFullExtentLength, aux/extRollAttributes.
    static void addAttributes();

    /// Type 0, locations unset, no bones, zero planes, no full extent, no roll attributes.
    GenericSpecificConverterBone() = default;
    /// From the version-0 part: every chain end becomes its bone's specificBoneIndex (-1 for
    /// none); everything else is copied.
    explicit GenericSpecificConverterBone(const GenericSpecificConverterBoneV0& old);
    /// The four chain ends given as bones (null: none), stored as their indices.
    GenericSpecificConverterBone(SkeletonPartType::Value type, const HierarchicalBone* firstAux,
                                 const HierarchicalBone* lastAux, const HierarchicalBone* firstExt,
                                 const HierarchicalBone* lastExt, const Vector3& auxPlane,
                                 const Vector3& extPlane, bool auxFullExtent, bool extFullExtent);
    GenericSpecificConverterBone(SkeletonPartType::Value type, const HierarchicalBone* firstAux,
                                 const HierarchicalBone* lastAux, const HierarchicalBone* firstExt,
                                 const HierarchicalBone* lastExt,
                                 CoronalPlaneLocation::Value coronal,
                                 TransversePlaneLocation::Value transverse,
                                 SagittalPlaneLocation::Value sagittal, const Vector3& auxPlane,
                                 const Vector3& extPlane, bool auxFullExtent, bool extFullExtent);

    /// Both ends of the chain set.
    bool hasChain(unsigned int chain) const
    {
        return getFirstBoneOfChain(chain) >= 0 && getLastBoneOfChain(chain) >= 0;
    }

    /// Every member equal (planes exactly).
    bool operator==(const GenericSpecificConverterBone& other) const;
    bool operator!=(const GenericSpecificConverterBone& other) const { return !(*this == other); }
};

} // namespace mvl
