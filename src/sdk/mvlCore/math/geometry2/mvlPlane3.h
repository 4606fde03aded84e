// Plane in space: unit normal and constant, n.x + constant = 0.
#pragma once

#include "mvlCore/math/types/mvlMathDefs.h"
#include "mvlCore/math/types/mvlVector2.h"
#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/mvlExport.h"

#include <cmath>
#include <iosfwd>

namespace mvl
{

/// The plane n.x + constant = 0 with a unit normal n.
class MVL_API Plane3
{
public:
    /// Normal (0, 0, 1), constant 0: the plane z = 0.
    Plane3() = default;
    /// The normal is stored as given (a non-unit normal scales signedDistance).
    Plane3(const Vector3& normal, float constant) : _normal(normal), _constant(constant) {}
    /// Through point, with the normal normalised.
    Plane3(const Vector3& normal, const Vector3& point)
        : _normal(normal.getNormalized()), _constant(-_normal.dot(point))
    {
    }
    /// Through a, b and c, normal normalise((b - a) x (c - a)) (counter-clockwise points seen
    /// from the side the normal faces). Collinear points give a zero normal.
    Plane3(const Vector3& a, const Vector3& b, const Vector3& c)
        : _normal((b - a).cross(c - a).getNormalized()), _constant(-_normal.dot(a))
    {
    }

    const Vector3& getNormal() const { return _normal; }
    /// Stores normal normalised.
    void setNormal(const Vector3& normal) { _normal = normal.getNormalized(); }
    float getConstant() const { return _constant; }
    void setConstant(float constant) { _constant = constant; }

    /// n.p + constant: positive on the side the normal faces.
    float signedDistance(const Vector3& p) const { return _normal.dot(p) + _constant; }
    /// |signedDistance(p)| < eps.
    bool contains(const Vector3& p, float eps) const { return std::fabs(signedDistance(p)) < eps; }
    /// The foot of p on the plane.
    Vector3 project(const Vector3& p) const { return p - _normal * signedDistance(p); }

    /// The point of the plane above (x, y): z = -(n.x x + n.y y + constant) / (n.z + 1e-37).
    Vector3 zCoordinate(float x, float y) const
    {
        return Vector3(x, y,
                       -(_normal.x * x + _normal.y * y + _constant) /
                           (_normal.z + minimalFloatValueToAvoidTestingForNullity));
    }
    Vector3 zCoordinate(const Vector2& xy) const { return zCoordinate(xy.x, xy.y); }
    /// The point of the plane at (x, z).
    Vector3 yCoordinate(float x, float z) const
    {
        return Vector3(x,
                       -(_normal.x * x + _normal.z * z + _constant) /
                           (_normal.y + minimalFloatValueToAvoidTestingForNullity),
                       z);
    }
    Vector3 yCoordinate(const Vector2& xz) const { return yCoordinate(xz.x, xz.y); }
    /// The point of the plane at (y, z).
    Vector3 xCoordinate(float y, float z) const
    {
        return Vector3(-(_normal.y * y + _normal.z * z + _constant) /
                           (_normal.x + minimalFloatValueToAvoidTestingForNullity),
                       y, z);
    }
    Vector3 xCoordinate(const Vector2& yz) const { return xCoordinate(yz.x, yz.y); }

    bool operator==(const Plane3& o) const
    {
        return _normal == o._normal && _constant == o._constant;
    }
    bool operator!=(const Plane3& o) const { return !(*this == o); }
    /// Lexicographic over (constant, n.x, n.y, n.z).
    bool operator<(const Plane3& o) const;

private:
    Vector3 _normal = Vector3(0.0f, 0.0f, 1.0f);
    float _constant = 0.0f;
};

/// "(" n.x "," n.y "," n.z ")" then a space and the constant.
MVL_API std::ostream& operator<<(std::ostream& out, const Plane3& plane);

} // namespace mvl
