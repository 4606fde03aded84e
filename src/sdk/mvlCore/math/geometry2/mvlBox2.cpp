// Box2 corners.
#include "mvlCore/math/geometry2/mvlBox2.h"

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
    // TODO(log): error (Core) "<quadrant> is an unknown quadrant." once the log exists.
    return Vector2(0.0f, 0.0f);
}

} // namespace mvl
