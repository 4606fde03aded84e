// Names of the three coordinate axes, used to pick a rotation axis or a dropped coordinate.
#pragma once

namespace mvl
{

/// Coordinate axis selector.
struct Axis
{
    enum Value
    {
        X = 0,
        Y = 1,
        Z = 2
    };
};

} // namespace mvl
