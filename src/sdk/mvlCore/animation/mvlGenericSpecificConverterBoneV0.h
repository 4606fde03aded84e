// GenericSpecificConverterBoneV0: a mapping part as version 0 to 4 files store it, its chain
// ends pointing into a version-0 skeleton.
#pragma once

#include "mvlCore/animation/mvlConverterPartFields.h"
#include "mvlCore/mvlExport.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"

namespace mvl
{

struct HierarchicalBoneV0;

/// The members and attributes of GenericSpecificConverterBone, in the same order, except that
/// the chain ends are bones of the version-0 skeleton (not owned; null for none).
struct MVL_API GenericSpecificConverterBoneV0
    : ConverterPartFields<const HierarchicalBoneV0*, nullptr>
{
    MVL_DECLARE_RTTI()
    /// As GenericSpecificConverterBone.
    static void addAttributes();
};

} // namespace mvl
