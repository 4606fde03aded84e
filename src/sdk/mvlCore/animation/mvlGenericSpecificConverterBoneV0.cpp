// GenericSpecificConverterBoneV0: registration.
#include "mvlCore/animation/mvlGenericSpecificConverterBoneV0.h"

#include "mvlCore/animation/mvlHierarchicalSkeletonDescriptionV0.h"

namespace mvl
{

// Registered under its own name and UUID, distinct from GenericSpecificConverterBone's, so the two
// types are told apart.
MVL_DEFINE_RTTI(GenericSpecificConverterBoneV0, "mvl::GenericSpecificConverterBoneV0",
                "ad59a1da-8fd8-47c6-8535-9a8cb958f05f",
                &GenericSpecificConverterBoneV0::addAttributes)

void GenericSpecificConverterBoneV0::addAttributes()
{
    declareAttributes<GenericSpecificConverterBoneV0>();
}

} // namespace mvl
