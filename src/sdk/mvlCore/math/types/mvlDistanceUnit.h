// Distance units and conversion between them.
#pragma once

#include "mvlCore/mvlExport.h"

namespace mvl
{

/// Distance units; getScaleFactor gives metres per unit.
struct distanceUnit
{
    enum Value
    {
        Meter = 0,      ///< 1
        Decimeter = 1,  ///< 0.1
        Centimeter = 2, ///< 0.01
        Millimeter = 3, ///< 0.001
        Inch = 4,       ///< 0.0254
        Foot = 5,       ///< 0.3048
        Yard = 6        ///< 0.9144
    };
};

/// Metres per unit. A value outside the enumeration is a broken invariant (fatal assertion).
MVL_API float getScaleFactor(distanceUnit::Value unit);
/// value * getScaleFactor(from) / getScaleFactor(to).
MVL_API float convert(float value, distanceUnit::Value from, distanceUnit::Value to);

} // namespace mvl
