// Oriented planar rectangle: one corner at the translation, spanned by two rotated edges.
#pragma once

#include "mvlCore/math/types/mvlTrigonometry.h"
#include "mvlCore/math/types/mvlVector2.h"
#include "mvlCore/mvlExport.h"

#include <cmath>

namespace mvl
{

/// Corner selector of Box2::getVertex.
struct Quadrant
{
    enum Value
    {
        Origin = 0, ///< the translation
        U = 1,      ///< translation + U
        UV = 2,     ///< translation + U + V
        V = 3       ///< translation + V
    };
};

/// A rectangle of width x height with one corner at the translation, spanned by
/// U = width (cos, sin) and V = height (-sin, cos) for its rotation (radians).
class MVL_API Box2
{
public:
    /// Rotation 0, width 1, height 1, translation (0, 0).
    Box2() = default;
    /// size = (width, height).
    Box2(const Vector2& size, const Vector2& translation, float angle)
        : _width(size.x), _height(size.y), _translation(translation)
    {
        setRotation(angle);
    }

    Vector2 getSize() const { return Vector2(_width, _height); }
    void setSize(const Vector2& size)
    {
        _width = size.x;
        _height = size.y;
    }
    float getWidth() const { return _width; }
    void setWidth(float width) { _width = width; }
    float getHeight() const { return _height; }
    void setHeight(float height) { _height = height; }
    const Vector2& getTranslation() const { return _translation; }
    void setTranslation(const Vector2& translation) { _translation = translation; }
    float getRotation() const { return _rotation; }
    /// Stores the angle with its cosine and sine.
    void setRotation(float angle)
    {
        _rotation = angle;
        sineCosine(angle, _sin, _cos);
    }
    float getCos() const { return _cos; }
    float getSin() const { return _sin; }

    Vector2 getUVector() const { return Vector2(_cos, _sin) * _width; }
    Vector2 getVVector() const { return Vector2(-_sin, _cos) * _height; }
    /// translation + u U + v V.
    Vector2 getPositionFromUV(float u, float v) const
    {
        return _translation + getUVector() * u + getVVector() * v;
    }
    /// The corner named by quadrant; an unknown value is reported and gives (0, 0).
    Vector2 getVertex(Quadrant::Value quadrant) const;

    /// Exact comparison of every member.
    bool operator==(const Box2& o) const
    {
        return _cos == o._cos && _sin == o._sin && _width == o._width && _height == o._height &&
               _translation == o._translation && _rotation == o._rotation;
    }
    bool operator!=(const Box2& o) const { return !(*this == o); }

private:
    float _cos = 1.0f;
    float _sin = 0.0f;
    float _width = 1.0f;
    float _height = 1.0f;
    Vector2 _translation;
    float _rotation = 0.0f;
};

} // namespace mvl
