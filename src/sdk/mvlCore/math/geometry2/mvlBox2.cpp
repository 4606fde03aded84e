// Box2 corners.
#include "mvlCore/math/geometry2/mvlBox2.h"

#include "mvlCore/system/log/mvlLog.h"

namespace mvl
{

Vector2 Box2::getVertex(Quadrant::Value quadrant) const
{
    switch (quadrant)
    {
    case Quadrant::Origin:
        return _translation;
    case Quadrant::U:
        return _translation + getUVector();
    case Quadrant::UV:
        return _translation + getUVector() + getVVector();
    case Quadrant::V:
        return _translation + getVVector();
    }
    // Reached only by a value outside the four enumerators, such as a cast integer; the error is
    // logged and the origin of the plane, not the translation, is returned.
    MVL_LOG_ERROR(static_cast<int>(quadrant) << " is an unknown quadrant.");
    return Vector2(0.0f, 0.0f);
}

} // namespace mvl
