// GenericSpecificConverterBone: attribute table, constructors and comparison.
#include "mvlCore/animation/mvlGenericSpecificConverterBone.h"

#include "mvlCore/animation/mvlGenericSpecificConverterBoneV0.h"
#include "mvlCore/animation/mvlHierarchicalBone.h"
#include "mvlCore/animation/mvlHierarchicalSkeletonDescriptionV0.h"

namespace mvl
{

// Registers the class under its name and UUID, with addAttributes building its attribute list.
MVL_DEFINE_RTTI(GenericSpecificConverterBone, "mvl::GenericSpecificConverterBone",
                "f39bd1db-afff-4d76-9d35-4bcaa5f2398b",
                &GenericSpecificConverterBone::addAttributes)

void GenericSpecificConverterBone::addAttributes()
{
    declareAttributes<GenericSpecificConverterBone>();
}

namespace
{

// A missing bone maps to -1, the "none" value of the chain ends.
int indexOf(const HierarchicalBone* bone)
{
    return bone != nullptr ? bone->getSpecificBoneIndex() : -1;
}

int indexOf(const HierarchicalBoneV0* bone)
{
    return bone != nullptr ? bone->_specificBoneIndex : -1;
}

} // namespace

GenericSpecificConverterBone::GenericSpecificConverterBone(
    const GenericSpecificConverterBoneV0& old)
{
    setType(old.getType());
    setCoronalLocation(old.getCoronalLocation());
    setTransverseLocation(old.getTransverseLocation());
    setSagittalLocation(old.getSagittalLocation());
    // Chain 0 is the auxiliary chain and chain 1 the extension chain; the planes, full-extent
    // flags and roll attributes are copied per chain.
    for (unsigned int chain = 0; chain < 2; ++chain)
    {
        _firstBoneOfChain[chain] = indexOf(old.getFirstBoneOfChain(chain));
        _lastBoneOfChain[chain] = indexOf(old.getLastBoneOfChain(chain));
        _ikNormalPlane[chain] = old.getIkNomalPlane(chain);
        _computeFullExtentLength[chain] = old.getComputeFullExtentLength(chain);
        _rollAttributes[chain] = old.getRollAttributes(chain);
    }
}

GenericSpecificConverterBone::GenericSpecificConverterBone(
    SkeletonPartType::Value type, const HierarchicalBone* firstAux, const HierarchicalBone* lastAux,
    const HierarchicalBone* firstExt, const HierarchicalBone* lastExt, const Vector3& auxPlane,
    const Vector3& extPlane, bool auxFullExtent, bool extFullExtent)
{
    // The locations and roll attributes keep their default values; the other constructor sets the
    // locations.
    _type = type;
    _firstBoneOfChain[Auxiliary] = indexOf(firstAux);
    _lastBoneOfChain[Auxiliary] = indexOf(lastAux);
    _firstBoneOfChain[Extension] = indexOf(firstExt);
    _lastBoneOfChain[Extension] = indexOf(lastExt);
    _ikNormalPlane[Auxiliary] = auxPlane;
    _ikNormalPlane[Extension] = extPlane;
    _computeFullExtentLength[Auxiliary] = auxFullExtent;
    _computeFullExtentLength[Extension] = extFullExtent;
}

GenericSpecificConverterBone::GenericSpecificConverterBone(
    SkeletonPartType::Value type, const HierarchicalBone* firstAux, const HierarchicalBone* lastAux,
    const HierarchicalBone* firstExt, const HierarchicalBone* lastExt,
    CoronalPlaneLocation::Value coronal, TransversePlaneLocation::Value transverse,
    SagittalPlaneLocation::Value sagittal, const Vector3& auxPlane, const Vector3& extPlane,
    bool auxFullExtent, bool extFullExtent)
    : GenericSpecificConverterBone(type, firstAux, lastAux, firstExt, lastExt, auxPlane, extPlane,
                                   auxFullExtent, extFullExtent)
{
    // Set after the delegated constructor, which leaves them unset.
    _coronalLocation = coronal;
    _transverseLocation = transverse;
    _sagittalLocation = sagittal;
}

bool GenericSpecificConverterBone::operator==(const GenericSpecificConverterBone& other) const
{
    // Cheap scalar fields are compared first so that differing parts return early.
    if (_type != other._type || _coronalLocation != other._coronalLocation ||
        _transverseLocation != other._transverseLocation ||
        _sagittalLocation != other._sagittalLocation)
        return false;
    for (unsigned int chain = 0; chain < 2; ++chain)
    {
        // Roll attribute lists of different sizes differ before any element is compared.
        if (_firstBoneOfChain[chain] != other._firstBoneOfChain[chain] ||
            _lastBoneOfChain[chain] != other._lastBoneOfChain[chain] ||
            _ikNormalPlane[chain] != other._ikNormalPlane[chain] ||
            _computeFullExtentLength[chain] != other._computeFullExtentLength[chain] ||
            _rollAttributes[chain].size() != other._rollAttributes[chain].size())
            return false;
        // Equal sizes are then compared element by element, in order.
        for (size_t i = 0; i < _rollAttributes[chain].size(); ++i)
            if (_rollAttributes[chain][i] != other._rollAttributes[chain][i])
                return false;
    }
    return true;
}

} // namespace mvl
