// The enumerations that say what a part of a converter mapping is and where it sits on the body.
#pragma once

namespace mvl
{

/// What a part of the mapping is. Stored as int.
struct SkeletonPartType
{
    enum Value : int
    {
        OtherAppendage = 0, ///< named after its first extension bone
        Spine = 1,
        Arm = 2,
        Leg = 3,
    };
};

/// Front or back of the body. Stored as int.
struct CoronalPlaneLocation
{
    enum Value : int
    {
        Front = 0,
        Back = 1,
        Center = 2,
        Unset = 3,
    };
};

/// Upper or lower body. Stored as int.
struct TransversePlaneLocation
{
    enum Value : int
    {
        Upper = 0,
        Lower = 1,
        Middle = 2,
        Unset = 3,
    };
};

/// Right or left of the body. Stored as int.
struct SagittalPlaneLocation
{
    enum Value : int
    {
        Right = 0,
        Center = 1,
        Left = 2,
        Unset = 3,
    };
};

} // namespace mvl
