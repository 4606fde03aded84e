// Distance-unit scale factors.
#include "mvlCore/math/types/mvlDistanceUnit.h"

#include "mvlCore/system/debug/mvlAssert.h"

namespace mvl
{

namespace
{
// Metres per unit, indexed by distanceUnit::Value, so the order must follow the enumeration.
const float kScaleFactors[7] = {1.0f, 0.1f, 0.01f, 0.001f, 0.0254f, 0.3048f, 0.9144f};
} // namespace

float getScaleFactor(distanceUnit::Value unit)
{
    const int index = static_cast<int>(unit);
    MVL_ASSERT_MSG(index >= 0 && index < 7, "unknown distance unit %d", index);
    return kScaleFactors[index];
}

float convert(float value, distanceUnit::Value from, distanceUnit::Value to)
{
    // Conversion goes through metres: 12 Inch to Foot is 12 * 0.0254 / 0.3048, about 1, up to
    // float rounding.
    return value * getScaleFactor(from) / getScaleFactor(to);
}

} // namespace mvl
