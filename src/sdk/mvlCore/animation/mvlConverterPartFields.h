// ConverterPartFields: the members, chain accessors and attribute table shared by the current
// mapping part and its version-0 layout, which differ only in how a chain end names its bone.
#pragma once

#include "mvlCore/animation/mvlRollAttributes.h"
#include "mvlCore/animation/mvlSkeletonPartTypes.h"
#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/debug/mvlAssert.h"
#include "mvlCore/system/inspection/mvlAttribute.h"

namespace mvl
{

/// A part's type, body locations and its two chains (0 auxiliary, 1 extension). BoneRef is how a
/// chain end names its bone; `kNone` is the value for no bone. The chain accessors take 0 or 1
/// (fatal assertion otherwise).
template <typename BoneRef, BoneRef kNone> class ConverterPartFields
{
public:
    // Chain indices passed to the accessors and bound into the indexed attributes below.
    static constexpr unsigned int Auxiliary = 0;
    static constexpr unsigned int Extension = 1;

    // The type is stored as an int and only cast back. The stored value is not checked against the
    // enumeration's range.
    SkeletonPartType::Value getType() const { return static_cast<SkeletonPartType::Value>(_type); }
    void setType(SkeletonPartType::Value type) { _type = type; }
    // The three plane locations follow the same pattern: int storage, cast on read, no range
    // check.
    CoronalPlaneLocation::Value getCoronalLocation() const
    {
        return static_cast<CoronalPlaneLocation::Value>(_coronalLocation);
    }
    void setCoronalLocation(CoronalPlaneLocation::Value value) { _coronalLocation = value; }
    TransversePlaneLocation::Value getTransverseLocation() const
    {
        return static_cast<TransversePlaneLocation::Value>(_transverseLocation);
    }
    void setTransverseLocation(TransversePlaneLocation::Value value)
    {
        _transverseLocation = value;
    }
    SagittalPlaneLocation::Value getSagittalLocation() const
    {
        return static_cast<SagittalPlaneLocation::Value>(_sagittalLocation);
    }
    void setSagittalLocation(SagittalPlaneLocation::Value value) { _sagittalLocation = value; }

    // Every chain accessor passes its index through at(), so an index other than 0 or 1 stops at
    // the assertion before touching the arrays.
    BoneRef getFirstBoneOfChain(unsigned int chain) const { return _firstBoneOfChain[at(chain)]; }
    void setFirstBoneOfChain(unsigned int chain, BoneRef bone)
    {
        _firstBoneOfChain[at(chain)] = bone;
    }
    BoneRef getLastBoneOfChain(unsigned int chain) const { return _lastBoneOfChain[at(chain)]; }
    void setLastBoneOfChain(unsigned int chain, BoneRef bone)
    {
        _lastBoneOfChain[at(chain)] = bone;
    }
    // Reads and writes `_ikNormalPlane` by value; the accessor names keep the spelling
    // IkNomalPlane, as do the attribute names.
    Vector3 getIkNomalPlane(unsigned int chain) const { return _ikNormalPlane[at(chain)]; }
    void setIkNomalPlane(unsigned int chain, Vector3 plane) { _ikNormalPlane[at(chain)] = plane; }
    bool getComputeFullExtentLength(unsigned int chain) const
    {
        return _computeFullExtentLength[at(chain)];
    }
    void setComputeFullExtentLength(unsigned int chain, bool value)
    {
        _computeFullExtentLength[at(chain)] = value;
    }
    const Array<RollAttributes>& getRollAttributes(unsigned int chain) const
    {
        return _rollAttributes[at(chain)];
    }
    // Copies the whole array into the chain's slot.
    void setRollAttributes(unsigned int chain, const Array<RollAttributes>& attributes)
    {
        _rollAttributes[at(chain)] = attributes;
    }

protected:
    /// The attributes of a part class O in file order: type, firstAuxiliary, lastAuxiliary,
    /// firstExtension, lastExtension, coronalLocation, transverseLocation, sagittalLocation,
    /// auxiliary/extensionIkNomalPlane, auxiliary/extensionComputeFullExtentLength,
    /// aux/extRollAttributes.
    template <typename O> static void declareAttributes()
    {
        using F = ConverterPartFields;
        // clang-format off
        AttributeTable<O>()
            .member ("type",                             &F::_type)
            .indexed("firstAuxiliary",                   &F::getFirstBoneOfChain, &F::setFirstBoneOfChain, Auxiliary)
            .indexed("lastAuxiliary",                    &F::getLastBoneOfChain,  &F::setLastBoneOfChain,  Auxiliary)
            .indexed("firstExtension",                   &F::getFirstBoneOfChain, &F::setFirstBoneOfChain, Extension)
            .indexed("lastExtension",                    &F::getLastBoneOfChain,  &F::setLastBoneOfChain,  Extension)
            .member ("coronalLocation",                  &F::_coronalLocation)
            .member ("transverseLocation",               &F::_transverseLocation)
            .member ("sagittalLocation",                 &F::_sagittalLocation)
            .indexed("auxiliaryIkNomalPlane",            &F::getIkNomalPlane, &F::setIkNomalPlane, Auxiliary)
            .indexed("extensionIkNomalPlane",            &F::getIkNomalPlane, &F::setIkNomalPlane, Extension)
            .indexed("auxiliaryComputeFullExtentLength", &F::getComputeFullExtentLength,
                                                         &F::setComputeFullExtentLength, Auxiliary)
            .indexed("extensionComputeFullExtentLength", &F::getComputeFullExtentLength,
                                                         &F::setComputeFullExtentLength, Extension)
            .indexed("auxRollAttributes",                &F::getRollAttributes, &F::setRollAttributes, Auxiliary)
            .indexed("extRollAttributes",                &F::getRollAttributes, &F::setRollAttributes, Extension);
        // clang-format on
    }

    // Only validates; the index is returned unchanged and used directly as the array position.
    static unsigned int at(unsigned int chain)
    {
        MVL_ASSERT_MSG(chain < 2, "a part has two chains, 0 and 1");
        return chain;
    }

    // Stored as plain ints, which is what the `member` entries of the attribute table bind to.
    int _type = SkeletonPartType::OtherAppendage;
    int _coronalLocation = CoronalPlaneLocation::Unset;
    int _transverseLocation = TransversePlaneLocation::Unset;
    int _sagittalLocation = SagittalPlaneLocation::Unset;
    // Both chain ends of both chains start at `kNone`, so a new part names no bone.
    BoneRef _firstBoneOfChain[2] = {kNone, kNone};
    BoneRef _lastBoneOfChain[2] = {kNone, kNone};
    // Default-constructed, like the two roll attribute arrays below.
    Vector3 _ikNormalPlane[2];
    // Both chains start without full extent length computation.
    bool _computeFullExtentLength[2] = {false, false};
    Array<RollAttributes> _rollAttributes[2];
};

} // namespace mvl
