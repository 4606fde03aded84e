// Rays in space: a plain origin-direction pair, and a ray classified by the signs of its
// direction with precomputed slopes for fast box tests.
#pragma once

#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/mvlExport.h"

namespace mvl
{

/// Origin and direction, the direction taken as given (not normalised).
struct Ray3
{
    Vector3 origin;
    Vector3 direction;

    Ray3() = default;
    Ray3(const Vector3& from, const Vector3& towards) : origin(from), direction(towards) {}
};

/// A ray with a unit direction, classified by the signs of the direction's components, with the
/// inverse direction and the slopes and constants of its projections on the three coordinate
/// planes (the ray-slopes box test of Eisemann, Grosch, Mueller and Magnor).
class MVL_API ClassifiedRay3
{
public:
    /// Signs of (dx, dy, dz): M negative, O zero, P positive. A zero direction is OOP.
    // clang-format off
    enum Classification
    {
        MMM, MMP, MPM, MPP, MOM, MOP, MMO, MPO, MOO,   // 0 - 8
        PMM, PMP, PPM, PPP, POM, POP, PMO, PPO, POO,   // 9 - 17
        OMM, OMP, OPM, OPP, OOM, OOP, OMO, OPO,        // 18 - 25
        Unclassified                                   // 26
    };
    // clang-format on

    /// The direction is normalised (Vector3::normalizeSelf), then the ray is classified.
    ClassifiedRay3(const Vector3& origin, const Vector3& direction);
    explicit ClassifiedRay3(const Ray3& ray) : ClassifiedRay3(ray.origin, ray.direction) {}
    ClassifiedRay3(const ClassifiedRay3& other) = default;
    /// Re-classifies from a plain ray.
    ClassifiedRay3& operator=(const Ray3& ray);
    /// Re-classifies from the other ray's origin and direction.
    ClassifiedRay3& operator=(const ClassifiedRay3& other);

    const Ray3& getRay3() const { return _ray; }
    operator const Ray3*() const { return &_ray; }
    const Vector3& getSource() const { return _ray.origin; }
    /// The unit direction.
    const Vector3& getDirection() const { return _ray.direction; }
    /// 1 / d per non-zero component, 0 for a zero one.
    const Vector3& getDirectionInverses() const { return _inverse; }
    Classification getClassification() const { return static_cast<Classification>(_class); }
    int getClassificationInt() const { return _class; }
    /// True when the direction is zero (after normalisation): the ray is a single point.
    bool isPoint() const { return _ray.direction == Vector3(0.0f, 0.0f, 0.0f); }

    // Slopes s_ij = d_i / d_j and constants of the projected lines.
    float getSXY() const { return _sXY; }
    float getSYX() const { return _sYX; }
    float getSZY() const { return _sZY; }
    float getSYZ() const { return _sYZ; }
    float getSXZ() const { return _sXZ; }
    float getSZX() const { return _sZX; }
    float getCXY() const { return _cXY; }
    float getCYX() const { return _cYX; }
    float getCZY() const { return _cZY; }
    float getCYZ() const { return _cYZ; }
    float getCXZ() const { return _cXZ; }
    float getCZX() const { return _cZX; }

    /// origin + t direction.
    Vector3 value(float t) const { return _ray.origin + _ray.direction * t; }
    /// t = (p - origin).direction and delta = p - value(t).
    void project(const Vector3& p, float& t, Vector3& delta) const
    {
        t = (p - _ray.origin).dot(_ray.direction);
        delta = p - value(t);
    }

private:
    void reset(const Vector3& origin, const Vector3& direction);
    void classify();

    Ray3 _ray;
    int _class = Unclassified;
    Vector3 _inverse;
    float _sYX = 0.0f; // dy / dx
    float _sXY = 0.0f; // dx / dy
    float _sZY = 0.0f; // dz / dy
    float _sYZ = 0.0f; // dy / dz
    float _sXZ = 0.0f; // dx / dz
    float _sZX = 0.0f; // dz / dx
    float _cXY = 0.0f;
    float _cYX = 0.0f;
    float _cZY = 0.0f;
    float _cYZ = 0.0f;
    float _cXZ = 0.0f;
    float _cZX = 0.0f;
};

} // namespace mvl
