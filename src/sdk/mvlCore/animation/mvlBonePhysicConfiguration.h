// BonePhysicConfiguration: the rigid body of one bone in a ragdoll.
#pragma once

#include "mvlCore/animation/mvlRigidBodyParameters.h"
#include "mvlCore/math/types/mvlQuaternion.h"
#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/mvlExport.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"

namespace mvl
{

struct BonePhysicConfigurationV0;

/// A plain record: display colour, the body parameters and the body's frame relative to the
/// bone. One per skeleton bone in a mapping.
struct MVL_API BonePhysicConfiguration : RigidBodyParameters
{
    MVL_DECLARE_RTTI()
    /// color, inUse … bodyShape, localOrientationOffset, localPositionOffset, restitution …
    /// _angularErrorReductionParameter.
    static void addAttributes();

    /// Red in bits 16 to 23, green 8 to 15, blue 0 to 7.
    unsigned int _color = 0x808080;
    Quaternion _localOrientationOffset;
    Vector3 _localPositionOffset;

    BonePhysicConfiguration() = default;
    /// From the version-0 layout: every common member copied, colour mid grey, identity
    /// orientation offset, zero position offset.
    explicit BonePhysicConfiguration(const BonePhysicConfigurationV0& old);
    BonePhysicConfiguration& operator=(const BonePhysicConfigurationV0& old);

    /// Volume from the half extents (x, y, z): cylinder 2 pi x^2 z, box 8 x y z, capsule
    /// 4/3 pi x^3 + 2 pi x^2 z, sphere 4/3 pi x^3, any other shape 1.
    float getVolume() const;
    /// bodyDensity when it holds the mass, else volume * density.
    float getMass() const;
    /// The density; with the mass stored instead, mass / volume (0 for a volume up to 1e-5).
    float getDensity() const;

    /// inUse and automaticDimensions equal; half extents exactly equal unless automatic; mass
    /// flag, density and shape equal; offsets within 0.001 per component (the orientation also
    /// when opposite); every dynamics value exactly equal. The colour is not compared.
    bool operator==(const BonePhysicConfiguration& other) const;
    bool operator!=(const BonePhysicConfiguration& other) const { return !(*this == other); }
};

} // namespace mvl
