// BonePhysicConfigurationV0: registration and the defaults of the old layout.
#include "mvlCore/animation/mvlBonePhysicConfigurationV0.h"

namespace mvl
{

// Uses its own identifier, distinct from the current class, so both layouts are registered side by
// side.
MVL_DEFINE_RTTI(BonePhysicConfigurationV0, "mvl::BonePhysicConfigurationV0",
                "c08ffbba-a551-4052-b795-4122adc81f85", &BonePhysicConfigurationV0::addAttributes)

void BonePhysicConfigurationV0::addAttributes()
{
    AttributeTable<BonePhysicConfigurationV0> table;
    declareBodyAttributes(table);
    declareDynamicsAttributes(table);
}

// These assignments run after the RigidBodyParameters constructor and replace its defaults.
// Conversion to BonePhysicConfiguration copies them over unchanged.
BonePhysicConfigurationV0::BonePhysicConfigurationV0()
{
    _linearDamping = 0.05f;
    _jointAngularLowerLimit = Vector3(1.0f, 1.0f, 1.0f);
    _jointAngularUpperLimit = Vector3(1.0f, 1.0f, 1.0f);
}

} // namespace mvl
