// Rotation quaternion (x, y, z, w; scalar last) with the Hamilton product and vector rotation.
#pragma once

#include "mvlCore/math/types/mvlMathDefs.h"
#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/mvlExport.h"

#include <cstddef>
#include <cstdint>

namespace mvl
{

/// A quaternion with the vector part first and the scalar w last; unit quaternions are rotations.
/// q rotates v as q v q^-1, which equals R(q) v: rotations are active and right-handed. A plain
/// value; its bytes are its binary form. The default value is the identity (0, 0, 0, 1).
struct MVL_API Quaternion
{
    alignas(16) float x;
    float y;
    float z;
    float w;

    constexpr Quaternion() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    constexpr Quaternion(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
    /// (v.x, v.y, v.z, aw).
    constexpr Quaternion(const Vector3& v, float aw) : x(v.x), y(v.y), z(v.z), w(aw) {}

    /// Hamilton product self * o by the eight-multiplication formula; see multiply.
    Quaternion operator*(const Quaternion& o) const
    {
        Quaternion q;
        multiply(q, *this, o);
        return q;
    }
    Quaternion& operator*=(const Quaternion& o)
    {
        *this = *this * o;
        return *this;
    }
    /// self <- self * o.
    void multiplySelfNoReturn(const Quaternion& o) { *this = *this * o; }

    /// R(q) v, without normalising q (the matrix formula of R(q) holds for any q); the result's
    /// fourth word is 0.
    Vector3 operator*(const Vector3& v) const
    {
        // R(q) v = v + (w t + u x t) with u = (x, y, z) and t = 2 (u x v); both forms below round
        // the same operations in the same order.
#ifdef MVL_MATH_HAS_SSE
        const __m128 xyzMask = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
        const __m128 q = _mm_load_ps(&x);
        const __m128 u = _mm_and_ps(q, xyzMask);
        const __m128 vv = _mm_load_ps(&v.x);
        __m128 t = cross(u, vv);
        t = _mm_add_ps(t, t);
        const __m128 r =
            _mm_add_ps(vv, _mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(q, q, 0xFF), t), cross(u, t)));
        Vector3 out;
        _mm_store_ps(&out.x, _mm_and_ps(r, xyzMask));
        return out;
#else
        const float tx = 2.0f * (y * v.z - z * v.y);
        const float ty = 2.0f * (z * v.x - x * v.z);
        const float tz = 2.0f * (x * v.y - y * v.x);
        return Vector3(v.x + (w * tx + (y * tz - z * ty)), v.y + (w * ty + (z * tx - x * tz)),
                       v.z + (w * tz + (x * ty - y * tx)));
#endif
    }

    /// conj(o) * self, scaled by 1 / |self| when |self|^2 >= 1e-5 and |self|^2 != 1 (else by 1).
    /// For unit quaternions this is o^-1 * self.
    Quaternion operator/(const Quaternion& o) const;
    Quaternion& operator/=(const Quaternion& o)
    {
        *this = *this / o;
        return *this;
    }

    constexpr Quaternion operator+(const Quaternion& o) const
    {
        return Quaternion(x + o.x, y + o.y, z + o.z, w + o.w);
    }
    constexpr Quaternion operator-(const Quaternion& o) const
    {
        return Quaternion(x - o.x, y - o.y, z - o.z, w - o.w);
    }
    constexpr Quaternion operator-() const
    {
        return Quaternion(-x, -y, -z, -w);
    }
    constexpr Quaternion operator*(float s) const
    {
        return Quaternion(x * s, y * s, z * s, w * s);
    }
    /// Exact comparison of the four components (q and -q are different values).
    constexpr bool operator==(const Quaternion& o) const
    {
        return x == o.x && y == o.y && z == o.z && w == o.w;
    }
    constexpr bool operator!=(const Quaternion& o) const
    {
        return !(*this == o);
    }

    constexpr Quaternion getConjugate() const
    {
        return Quaternion(-x, -y, -z, w);
    }
    constexpr Vector3 getVector() const
    {
        return Vector3(x, y, z);
    }
    constexpr float squaredLength() const
    {
        return x * x + y * y + z * z + w * w;
    }
    float length() const
    {
        return std::sqrt(squaredLength());
    }
    /// Scales by 1 / sqrt(x^2 + y^2 + z^2 + w^2 + 1e-37) (normalizeComponents): the correctly
    /// rounded unit quaternion; the zero quaternion stays zero.
    Quaternion& normalizeSelf()
    {
        normalizeComponents(x, y, z, w);
        return *this;
    }
    Quaternion getNormalized() const
    {
        Quaternion q(*this);
        return q.normalizeSelf();
    }
    /// True when every component differs by at most eps (q and -q are not approximately equal).
    bool approxEqual(const Quaternion& o, float eps) const
    {
        return std::fabs(x - o.x) <= eps && std::fabs(y - o.y) <= eps &&
               std::fabs(z - o.z) <= eps && std::fabs(w - o.w) <= eps;
    }

    /// self <- self * (the fraction alpha of q): nothing for alpha <= 0, self * q for alpha >= 1
    /// (the limit of the fractional branch), otherwise self times the shortest-arc slerp from the
    /// identity to q at alpha.
    void multiplyAlphaQuat(const Quaternion& q, float alpha);

    static constexpr float dotProduct(const Quaternion& a, const Quaternion& b)
    {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    /// Angle in [0, pi] between the rotations of two unit quaternions: 2 acos(|a . b|), 0 when
    /// |a . b| > 1. q and -q are at distance 0.
    static float angularDistance(const Quaternion& a, const Quaternion& b);
    /// Spherical interpolation from a (t = 0) to b (t = 1) without sign correction and without
    /// renormalising. |a . b| >= 1 gives a. When sin(theta) < 0.001 the quaternions are nearly
    /// equal or nearly opposite: equal ones give (a + b) / 2, opposite ones (the same rotation
    /// written with both signs) give a instead of the near-zero midpoint.
    static Quaternion slerp(const Quaternion& a, const Quaternion& b, float t);
    /// Shortest rotation taking unit u to unit v. Parallel vectors give the identity; opposite
    /// ones a half turn about Z (u along X) or about u x X, written (axis, -4.371139e-8).
    static Quaternion getRotationBetweenUnitVectors(const Vector3& u, const Vector3& v);
    /// Dual quaternion of a rotation q followed by a translation t: out[0] = q,
    /// out[1] = 0.5 (t, 0) * q.
    static void quaternionTranslationToDualQuaternion(const Quaternion& q, const Vector3& t,
                                                      Quaternion out[2])
    {
        out[0] = q;
        out[1] = Quaternion(t.x * 0.5f, t.y * 0.5f, t.z * 0.5f, 0.0f) * q;
    }
    /// out = a + R(q) v.
    static void mulAdd(Vector3& out, const Vector3& a, const Quaternion& q, const Vector3& v)
    {
        out = a + q * v;
    }
    /// out = a - R(q) v.
    static void mulSub(Vector3& out, const Vector3& a, const Quaternion& q, const Vector3& v)
    {
        out = a - q * v;
    }
    /// out = a * b * c.
    static void mulmul(Quaternion& out, const Quaternion& a, const Quaternion& b,
                       const Quaternion& c)
    {
        out = (a * b) * c;
    }

    /// out = a * b, the Hamilton product, computed with eight multiplications in this order
    /// (b = (ox, oy, oz, ow)): A = (z + x)(ox + oy), B = (w - y)(ow + oz), C = (w + y)(ow - oz),
    /// r = ((z - x)(ox - oy) + A + B + C) / 2, then x' = r - (A + B + C) + (x + w)(ox + ow),
    /// y' = r - B + (w - x)(oy + oz), z' = r - C + (z + y)(ow - ox), w' = r - A + (z - y)(oy - oz).
    /// Every operation rounds as written, so the bits are the same on every processor; compiled
    /// into the library, whatever flags the caller builds with. out may be a or b.
    static void multiply(Quaternion& out, const Quaternion& a, const Quaternion& b);

    /// The all-zero quaternion, built once on first use (initCore builds it before threads).
    static const Quaternion& getNullVector();
    /// The identity (0, 0, 0, 1), built once on first use (initCore builds it before threads).
    static const Quaternion& getIdentity();

private:
#ifdef MVL_MATH_HAS_SSE
    /// Cross product of the first three lanes; lane 3 is 0 when both inputs have 0 there.
    static __m128 cross(__m128 a, __m128 b)
    {
        const __m128 aYZX = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
        const __m128 bYZX = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
        const __m128 c = _mm_sub_ps(_mm_mul_ps(a, bYZX), _mm_mul_ps(aYZX, b));
        return _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 2, 1));
    }
#endif
};

static_assert(sizeof(Quaternion) == 16, "Quaternion is one 16-byte word");

/// Formats q as "(%f,%f,%f,%f)" into buffer (at most size bytes, always terminated). Returns
/// buffer, or "" when nothing could be formatted.
MVL_API const char* toString(const Quaternion& q, char* buffer, size_t size);

} // namespace mvl
