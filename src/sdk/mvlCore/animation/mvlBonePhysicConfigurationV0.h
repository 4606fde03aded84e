// BonePhysicConfigurationV0: a bone's rigid body as version 0 to 4 files store it.
#pragma once

#include "mvlCore/animation/mvlRigidBodyParameters.h"
#include "mvlCore/mvlExport.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"

namespace mvl
{

/// The body parameters without colour and offsets. Defaults as the current class except
/// linearDamping 0.05 and both joint limits (1, 1, 1).
struct MVL_API BonePhysicConfigurationV0 : RigidBodyParameters
{
    MVL_DECLARE_RTTI()
    /// inUse … bodyShape, restitution … _angularErrorReductionParameter.
    static void addAttributes();

    BonePhysicConfigurationV0();
};

} // namespace mvl
