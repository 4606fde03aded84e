// BonePhysicConfiguration: attribute table, conversion from the old layout, volume and mass.
#include "mvlCore/animation/mvlBonePhysicConfiguration.h"

#include "mvlCore/animation/mvlBonePhysicConfigurationV0.h"
#include "mvlCore/math/types/mvlMathDefs.h"

#include <cmath>

namespace mvl
{

// Registers the type under its qualified name and identifier, with addAttributes as the function
// that builds its attribute table.
MVL_DEFINE_RTTI(BonePhysicConfiguration, "mvl::BonePhysicConfiguration",
                "de6f6c55-e703-4602-9288-f3ceeb51c44f", &BonePhysicConfiguration::addAttributes)

void BonePhysicConfiguration::addAttributes()
{
    using C = BonePhysicConfiguration;
    // Declaration order is colour, the shared body attributes, the two offsets, then the shared
    // dynamics attributes; the version-0 table has the same order without colour and offsets.
    AttributeTable<C> table;
    table.member("color", &C::_color);
    declareBodyAttributes(table);
    // clang-format off
    table.member("localOrientationOffset", &C::_localOrientationOffset)
         .member("localPositionOffset",    &C::_localPositionOffset);
    // clang-format on
    declareDynamicsAttributes(table);
}

// Only the RigidBodyParameters part is copied from `old`; colour and both offsets keep their
// in-class initialisers.
BonePhysicConfiguration::BonePhysicConfiguration(const BonePhysicConfigurationV0& old)
    : RigidBodyParameters(old)
{
}

// Converts into a temporary and copy-assigns it, so colour and offsets are reset to their defaults
// as well, not kept from the previous value of `*this`.
BonePhysicConfiguration& BonePhysicConfiguration::operator=(const BonePhysicConfigurationV0& old)
{
    *this = BonePhysicConfiguration(old);
    return *this;
}

// The half extents are used as a radius (x) and a half length (z) for the round shapes. For
// example, a capsule with x = 1 and z = 1 gives 4/3 pi + 2 pi, about 10.47.
float BonePhysicConfiguration::getVolume() const
{
    const float pi = kPi;
    const float x = _halfExtents.x;
    const float y = _halfExtents.y;
    const float z = _halfExtents.z;
    switch (_bodyShape)
    {
    case BodyShape::Cylinder:
        return 2.0f * pi * x * x * z;
    case BodyShape::Box:
        return 8.0f * x * y * z;
    case BodyShape::Capsule:
        return 4.0f / 3.0f * pi * x * x * x + 2.0f * pi * x * x * z;
    case BodyShape::Sphere:
        return 4.0f / 3.0f * pi * x * x * x;
    default:
        // An unknown shape counts as volume 1, so getMass then returns `_bodyDensity` unchanged.
        return 1.0f;
    }
}

float BonePhysicConfiguration::getMass() const
{
    // With the flag set, `_bodyDensity` already holds the mass. Otherwise, for example, a box with
    // half extents 0.5 has volume 1, so density 1000 gives mass 1000.
    return _useMassInsteadOfBodyDensity ? _bodyDensity : getVolume() * _bodyDensity;
}

float BonePhysicConfiguration::getDensity() const
{
    if (!_useMassInsteadOfBodyDensity)
        return _bodyDensity;
    const float volume = getVolume();
    // The threshold keeps the division away from tiny volumes. A sphere with x = 0.01 has volume
    // about 4.2e-6, so the density reported is 0.
    return volume > 1e-5f ? _bodyDensity / volume : 0.0f;
}

namespace
{

// Absolute difference per component, inclusive of `eps`.
bool within(const Vector3& a, const Vector3& b, float eps)
{
    return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps &&
           std::fabs(a.z - b.z) <= eps;
}

} // namespace

// Half extents are skipped only when both sides are automatic, since the automatic flags must
// already match. A quaternion and its negation are the same rotation, so either counts as equal.
bool BonePhysicConfiguration::operator==(const BonePhysicConfiguration& o) const
{
    const float eps = 0.001f;
    return _inUse == o._inUse && _automaticDimensions == o._automaticDimensions &&
           (_automaticDimensions || _halfExtents == o._halfExtents) &&
           _useMassInsteadOfBodyDensity == o._useMassInsteadOfBodyDensity &&
           _bodyDensity == o._bodyDensity && _bodyShape == o._bodyShape &&
           (_localOrientationOffset.approxEqual(o._localOrientationOffset, eps) ||
            _localOrientationOffset.approxEqual(-o._localOrientationOffset, eps)) &&
           within(_localPositionOffset, o._localPositionOffset, eps) &&
           _restitution == o._restitution && _friction == o._friction &&
           _linearDamping == o._linearDamping && _angularDamping == o._angularDamping &&
           _deactivationTime == o._deactivationTime &&
           _linearSleepingThreshold == o._linearSleepingThreshold &&
           _angularSleepingThreshold == o._angularSleepingThreshold &&
           _jointAngularLowerLimit == o._jointAngularLowerLimit &&
           _jointAngularUpperLimit == o._jointAngularUpperLimit &&
           _linearConstraintForceMixing == o._linearConstraintForceMixing &&
           _angularConstraintForceMixing == o._angularConstraintForceMixing &&
           _linearErrorReductionParameter == o._linearErrorReductionParameter &&
           _angularErrorReductionParameter == o._angularErrorReductionParameter;
}

} // namespace mvl
