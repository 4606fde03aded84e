// Volumes in space: the abstract interface, axis-aligned boxes and growing bounding boxes.
#pragma once

#include "mvlCore/math/geometry2/mvlRay3.h"
#include "mvlCore/math/geometry2/mvlTriangle3.h"
#include "mvlCore/math/types/mvlMathDefs.h"
#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"

#include <cstdint>
#include <iosfwd>

namespace mvl
{

/// A region of space.
class MVL_API Volume
{
public:
    virtual ~Volume();
    /// True when p lies in the volume, with tolerance eps.
    virtual bool contains(const Vector3& p, float eps) const = 0;
    /// The volume's axis-aligned bounds.
    virtual void retrieveBoundingBox(Vector3& min, Vector3& max) const = 0;
    /// A new copy of the same dynamic type; the caller owns it (delete).
    virtual Volume* clone() const = 0;
};

/// An axis-aligned box between min and max. It is empty when min > max on any axis or when
/// min equals max on all three (a single point); an empty box contains and intersects nothing.
class MVL_API AxisAlignedBox3 : public Volume
{
public:
    /// min = max = (0, 0, 0): empty.
    AxisAlignedBox3() = default;
    /// Validated (no swapping: inverted bounds give an empty box).
    AxisAlignedBox3(const Vector3& min, const Vector3& max) : _min(min), _max(max) { validate(); }
    AxisAlignedBox3(const AxisAlignedBox3& other) = default;
    AxisAlignedBox3& operator=(const AxisAlignedBox3& other) = default;

    const Vector3& getMin() const { return _min; }
    const Vector3& getMax() const { return _max; }
    bool isEmpty() const { return _empty; }
    /// Sets both corners and validates.
    void set(const Vector3& min, const Vector3& max)
    {
        _min = min;
        _max = max;
        validate();
    }

    /// Recomputes the empty flag from the corners.
    void validate();
    /// Swaps min and max on every axis where they are inverted, then validates.
    void makeValid();

    /// False when empty; else strictly min - eps < p < max + eps on every axis.
    bool contains(const Vector3& p, float eps) const override;
    void retrieveBoundingBox(Vector3& min, Vector3& max) const override;
    AxisAlignedBox3* clone() const override;

    void translate(const Vector3& v)
    {
        _min += v;
        _max += v;
    }
    /// Union: an empty operand yields the other; else the box spanning both, validated.
    AxisAlignedBox3 operator+(const AxisAlignedBox3& o) const;
    /// Intersection: empty unless both are non-empty; else the common part, validated.
    AxisAlignedBox3 operator*(const AxisAlignedBox3& o) const;

    /// A point of the box from three draws: z first, then y, then x, each
    /// min + draw 2^-32 (max - min). Rng is any generator whose rand() returns an unsigned
    /// 32-bit draw.
    template <class Rng> Vector3 randomPoint(Rng& rng) const
    {
        const float z = unitDraw(rng);
        const float y = unitDraw(rng);
        const float x = unitDraw(rng);
        return Vector3(_min.x + x * (_max.x - _min.x), _min.y + y * (_max.y - _min.y),
                       _min.z + z * (_max.z - _min.z));
    }

    /// Ray-slopes test: false for an empty box, true when the box contains the ray's origin
    /// (eps 1e-5). A ray with a zero direction is a single point and hits only then.
    bool intersect(const ClassifiedRay3& ray) const;
    /// As intersect; t is the entry distance on success (0 from inside) and 3.4028235e38 on
    /// failure.
    bool intersect(const ClassifiedRay3& ray, float& t) const;

    /// Two empty boxes are equal; otherwise the six coordinates are compared exactly, whatever
    /// the emptiness of each (a box grown from the point p equals the box (p, p)).
    bool operator==(const AxisAlignedBox3& o) const;
    bool operator!=(const AxisAlignedBox3& o) const { return !(*this == o); }

protected:
    /// The ray-slopes tests without the empty and containment shortcuts.
    bool slopesTest(const ClassifiedRay3& ray) const;

    Vector3 _min;
    Vector3 _max;
    bool _empty = true;
};

/// min and max, separated by a space.
MVL_API std::ostream& operator<<(std::ostream& out, const AxisAlignedBox3& box);

/// An axis-aligned box grown point by point.
class MVL_API BoundingBox3 : public AxisAlignedBox3
{
public:
    BoundingBox3() = default;
    BoundingBox3(const Vector3& min, const Vector3& max) : AxisAlignedBox3(min, max) {}
    explicit BoundingBox3(const AxisAlignedBox3& box) : AxisAlignedBox3(box) {}

    /// An empty box becomes the single point p and is marked not empty; a box containing p
    /// (eps 1e-5) is unchanged; otherwise min and max grow to include p.
    void update(const Vector3& p);
    void update(const Array<Vector3>& points);
    /// The three vertices.
    void update(const Triangle3& triangle);

    /// Union as in AxisAlignedBox3.
    BoundingBox3 operator+(const BoundingBox3& o) const
    {
        return BoundingBox3(AxisAlignedBox3::operator+(o));
    }
    bool operator==(const BoundingBox3& o) const { return AxisAlignedBox3::operator==(o); }
    bool operator!=(const BoundingBox3& o) const { return !(*this == o); }
    BoundingBox3* clone() const override;

    /// Overlap with tolerance eps: false when either box is empty or when a.min - eps > b.max or
    /// b.min - eps > a.max on any axis.
    static bool areColliding(const BoundingBox3& a, const BoundingBox3& b, float eps);
};

} // namespace mvl
