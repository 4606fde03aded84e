// Planar circle (disc) stored with its squared radius.
#pragma once

#include "mvlCore/math/types/mvlMathDefs.h"
#include "mvlCore/math/types/mvlTrigonometry.h"
#include "mvlCore/math/types/mvlVector2.h"

#include <cmath>
#include <cstdint>

namespace mvl
{

/// A disc of centre and squared radius.
class Circle2
{
public:
    Circle2() = default;
    /// Centre (0, 0); radius taken as the squared radius when isSquared, else squared here.
    Circle2(float radius, bool isSquared) : _radius2(isSquared ? radius : radius * radius) {}
    Circle2(const Vector2& center, float radius, bool isSquared)
        : _center(center), _radius2(isSquared ? radius : radius * radius)
    {
    }

    void setRadius(float radius) { _radius2 = radius * radius; }
    float getRadius() const { return std::sqrt(_radius2); }
    float getRadius2() const { return _radius2; }
    void setRadius2(float radius2) { _radius2 = radius2; }
    const Vector2& getCenter() const { return _center; }
    void setCenter(const Vector2& center) { _center = center; }

    bool operator==(const Circle2& o) const
    {
        return _center == o._center && _radius2 == o._radius2;
    }
    bool operator!=(const Circle2& o) const { return !(*this == o); }

    /// A point uniformly distributed over the disc, from two draws of rng.rand() (radius first,
    /// then angle). Rng is any generator whose rand() returns an unsigned 32-bit draw.
    template <class Rng> Vector2 randomPoint(Rng& rng) const
    {
        const float rho = std::sqrt(unitDraw(rng)) * getRadius();
        const float theta = unitDraw(rng) * kTwoPi;
        float s;
        float c;
        sineCosine(theta, s, c);
        return _center + Vector2(c, s) * rho;
    }

private:
    Vector2 _center;
    float _radius2 = 0.0f;
};

} // namespace mvl
