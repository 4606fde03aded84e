// RigidBodyParameters: the members of a bone's ragdoll body shared by the current physics
// configuration and its version-0 layout, with their attribute declarations.
#pragma once

#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/system/inspection/mvlAttribute.h"

namespace mvl
{

/// Shape of a rigid body. Stored as int.
struct BodyShape
{
    enum Value : int
    {
        Cylinder = 0,
        Box = 1,
        Capsule = 2,
        Sphere = 3,
    };
};

/// Size, mass and dynamics of one bone's rigid body. For cylinders, capsules and spheres
/// halfExtents.x is the radius and halfExtents.z the half length.
struct RigidBodyParameters
{
    bool _inUse = true;               ///< the bone has a rigid body
    bool _automaticDimensions = true; ///< sizes are computed by the automatic ragdoll set-up
    Vector3 _halfExtents = Vector3(1.0f, 1.0f, 1.0f);
    bool _useMassInsteadOfBodyDensity = false; ///< _bodyDensity then holds the mass
    float _bodyDensity = 985.0f;
    int _bodyShape = BodyShape::Capsule;
    float _restitution = 0.1f;
    float _friction = 0.8f;
    float _linearDamping = 0.5f;
    float _angularDamping = 0.85f;
    float _deactivationTime = 0.05f;
    float _linearSleepingThreshold = 1.6f;
    float _angularSleepingThreshold = 2.5f;
    Vector3 _jointAngularLowerLimit; ///< degrees per axis
    Vector3 _jointAngularUpperLimit;
    float _linearConstraintForceMixing = 0.2f;
    float _angularConstraintForceMixing = 0.2f;
    float _linearErrorReductionParameter = 0.4f;
    float _angularErrorReductionParameter = 0.2f;

    /// The attributes inUse … bodyShape of a class O derived from this one, in file order.
    template <typename O> static void declareBodyAttributes(AttributeTable<O>& table)
    {
        using R = RigidBodyParameters;
        // clang-format off
        table.member("inUse",                       &R::_inUse)
             .member("automaticDimensions",         &R::_automaticDimensions)
             .member("halfExtents",                 &R::_halfExtents)
             .member("useMassInsteadOfBodyDensity", &R::_useMassInsteadOfBodyDensity)
             .member("bodyDensity",                 &R::_bodyDensity)
             .member("bodyShape",                   &R::_bodyShape);
        // clang-format on
    }

    /// The attributes restitution … _angularErrorReductionParameter, in file order.
    template <typename O> static void declareDynamicsAttributes(AttributeTable<O>& table)
    {
        using R = RigidBodyParameters;
        // clang-format off
        table.member("restitution",                     &R::_restitution)
             .member("friction",                        &R::_friction)
             .member("linearDamping",                   &R::_linearDamping)
             .member("angularDamping",                  &R::_angularDamping)
             .member("deactivationTime",                &R::_deactivationTime)
             .member("linearSleepingThreshold",         &R::_linearSleepingThreshold)
             .member("angularSleepingThreshold",        &R::_angularSleepingThreshold)
             .member("_jointAngularLowerLimit",         &R::_jointAngularLowerLimit)
             .member("_jointAngularUpperLimit",         &R::_jointAngularUpperLimit)
             .member("_linearConstraintForceMixing",    &R::_linearConstraintForceMixing)
             .member("_angularConstraintForceMixing",   &R::_angularConstraintForceMixing)
             .member("_linearErrorReductionParameter",  &R::_linearErrorReductionParameter)
             .member("_angularErrorReductionParameter", &R::_angularErrorReductionParameter);
        // clang-format on
    }
};

} // namespace mvl
