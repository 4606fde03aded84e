// Plane3 ordering and text form.
#include "mvlCore/math/geometry2/mvlPlane3.h"

#include <algorithm>
#include <ostream>

namespace mvl
{

// The constant is compared first, so planes sort by offset, and the normal's x, y, z break ties in
// that order.
bool Plane3::operator<(const Plane3& o) const
{
    const float lhs[4] = {_constant, _normal.x, _normal.y, _normal.z};
    const float rhs[4] = {o._constant, o._normal.x, o._normal.y, o._normal.z};
    return std::lexicographical_compare(lhs, lhs + 4, rhs, rhs + 4);
}

// All four floats go through the stream's current formatting.
std::ostream& operator<<(std::ostream& out, const Plane3& plane)
{
    const Vector3& n = plane.getNormal();
    return out << "(" << n.x << "," << n.y << "," << n.z << ") " << plane.getConstant();
}

} // namespace mvl
