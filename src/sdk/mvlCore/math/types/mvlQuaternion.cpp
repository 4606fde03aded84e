// Out-of-line quaternion operations: division, interpolation, fractional products, constants.
#include "mvlCore/math/types/mvlQuaternion.h"

#include "mvlCore/math/types/mvlTrigonometryPrivate.h"
#include "mvlCore/system/debug/mvlAssert.h"

namespace mvl
{

#ifdef MVL_MATH_HAS_SSE
// The same operations as the formula, four lanes at a time: every lane rounds exactly as the
// scalar expression it stands for (a - b is a + (-b), and x + w is w + x, in IEEE arithmetic), and
// the sums of r and of A + B + C are taken lane by lane in the formula's order.
void Quaternion::multiply(Quaternion& out, const Quaternion& a, const Quaternion& b)
{
    const __m128 q = _mm_load_ps(&a.x); // x y z w
    const __m128 p = _mm_load_ps(&b.x); // ox oy oz ow
    const __m128 negLanes02 = _mm_castsi128_ps(_mm_set_epi32(0, INT32_MIN, 0, INT32_MIN));
    const __m128 negLanes03 = _mm_castsi128_ps(_mm_set_epi32(INT32_MIN, 0, 0, INT32_MIN));
    const __m128 negLanes23 = _mm_castsi128_ps(_mm_set_epi32(INT32_MIN, INT32_MIN, 0, 0));

    const __m128 xy = _mm_xor_ps(_mm_unpacklo_ps(q, q), negLanes02); // -x x -y y
    // z - x, z + x, w - y, w + y
    const __m128 left1 = _mm_add_ps(_mm_shuffle_ps(q, q, _MM_SHUFFLE(3, 3, 2, 2)), xy);
    // w + x, w - x, z + y, z - y
    const __m128 left2 = _mm_sub_ps(_mm_shuffle_ps(q, q, _MM_SHUFFLE(2, 2, 3, 3)), xy);
    // ox - oy, ox + oy, ow + oz, ow - oz
    const __m128 right1 =
        _mm_add_ps(_mm_shuffle_ps(p, p, _MM_SHUFFLE(3, 3, 0, 0)),
                   _mm_xor_ps(_mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 2, 1, 1)), negLanes03));
    // ow + ox, oy + oz, ow - ox, oy - oz
    const __m128 right2 =
        _mm_add_ps(_mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 3, 1, 3)),
                   _mm_xor_ps(_mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 0, 2, 0)), negLanes23));
    const __m128 dabc = _mm_mul_ps(left1, right1); // (z - x)(ox - oy), A, B, C
    const __m128 last = _mm_mul_ps(left2, right2); // the products added last to x', y', z', w'

    // Lane 0: ((D + A) + B) + C, lane 1: (A + B) + C.
    __m128 sums = _mm_add_ps(dabc, _mm_shuffle_ps(dabc, dabc, _MM_SHUFFLE(3, 3, 2, 1)));
    sums = _mm_add_ps(sums, _mm_shuffle_ps(dabc, dabc, _MM_SHUFFLE(3, 3, 3, 2)));
    sums = _mm_add_ss(sums, _mm_shuffle_ps(dabc, dabc, _MM_SHUFFLE(3, 3, 3, 3)));
    sums = _mm_mul_ss(sums, _mm_set_ss(0.5f)); // r (halving is exact, as the division by 2)
    // A + B + C, B, C, A
    const __m128 subtracted = _mm_move_ss(_mm_shuffle_ps(dabc, dabc, _MM_SHUFFLE(1, 3, 2, 0)),
                                          _mm_shuffle_ps(sums, sums, _MM_SHUFFLE(1, 1, 1, 1)));
    const __m128 r = _mm_shuffle_ps(sums, sums, _MM_SHUFFLE(0, 0, 0, 0));
    _mm_store_ps(&out.x, _mm_add_ps(_mm_sub_ps(r, subtracted), last));
}
#else
void Quaternion::multiply(Quaternion& out, const Quaternion& a, const Quaternion& b)
{
    const float x = a.x, y = a.y, z = a.z, w = a.w;
    const float ox = b.x, oy = b.y, oz = b.z, ow = b.w;
    const float A = (z + x) * (ox + oy);
    const float B = (w - y) * (ow + oz);
    const float C = (w + y) * (ow - oz);
    const float r = ((z - x) * (ox - oy) + A + B + C) * 0.5f;
    out = Quaternion(r - (A + B + C) + (x + w) * (ox + ow), r - B + (w - x) * (oy + oz),
                     r - C + (z + y) * (ow - ox), r - A + (z - y) * (oy - oz));
}
#endif

Quaternion Quaternion::operator/(const Quaternion& o) const
{
    Quaternion r = o.getConjugate() * *this;
    const float n = squaredLength();
    if (n >= 1e-5f && n != 1.0f)
    {
        const float s = 1.0f / std::sqrt(n);
        r = r * s;
    }
    return r;
}

void Quaternion::multiplyAlphaQuat(const Quaternion& q, float alpha)
{
    if (alpha <= 0.0f)
    {
        return;
    }
    if (alpha >= 1.0f)
    {
        // The whole of q: the value the fractional branch tends to as alpha approaches 1.
        *this = *this * q;
        return;
    }
    const float c = std::fabs(q.w);
    float w1;
    float w2;
    if (c >= 0.9999f)
    {
        w1 = 1.0f - alpha;
        w2 = alpha;
    }
    else
    {
        const float theta = std::acos(c);
        const float s = trigonometry::sine(theta);
        w1 = trigonometry::sine((1.0f - alpha) * theta) / s;
        w2 = trigonometry::sine(alpha * theta) / s;
    }
    if (q.w < 0.0f)
    {
        w2 = -w2;
    }
    const Quaternion p(w2 * q.x, w2 * q.y, w2 * q.z, w2 * q.w + w1);
    *this = *this * p;
}

float Quaternion::angularDistance(const Quaternion& a, const Quaternion& b)
{
    const float c = std::fabs(dotProduct(a, b));
    if (c > 1.0f)
    {
        return 0.0f;
    }
    return 2.0f * std::acos(c);
}

Quaternion Quaternion::slerp(const Quaternion& a, const Quaternion& b, float t)
{
    const float d = dotProduct(a, b);
    if (std::fabs(d) >= 1.0f)
    {
        return a;
    }
    const float theta = std::acos(d);
    const float s = std::sqrt(1.0f - d * d);
    if (std::fabs(s) < 0.001f)
    {
        // Nearly opposite quaternions are the same rotation; their midpoint would be close to
        // the zero quaternion, which rotates nothing, so the first one is kept.
        if (d < 0.0f)
        {
            return a;
        }
        return a * 0.5f + b * 0.5f;
    }
    const float wa = trigonometry::sine((1.0f - t) * theta) / s;
    const float wb = trigonometry::sine(t * theta) / s;
    return a * wa + b * wb;
}

Quaternion Quaternion::getRotationBetweenUnitVectors(const Vector3& u, const Vector3& v)
{
    const float d = u.dot(v);
    if (d >= 0.999999f)
    {
        return Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    }
    if (d >= -0.999999f)
    {
        Quaternion q(u.cross(v), 1.0f + d);
        return q.normalizeSelf();
    }
    // Opposite vectors: a half turn about any axis perpendicular to u.
    Vector3 axis(0.0f, 0.0f, 1.0f);
    if (std::fabs(std::fabs(u.x) - 1.0f) > 0.001f)
    {
        axis = Vector3(0.0f, u.z, -u.y);
        axis.normalizeSelf();
    }
    return Quaternion(axis, -4.371139e-8f);
}

const Quaternion& Quaternion::getNullVector()
{
    static const Quaternion nullQuaternion(0.0f, 0.0f, 0.0f, 0.0f);
    return nullQuaternion;
}

const Quaternion& Quaternion::getIdentity()
{
    static const Quaternion identity(0.0f, 0.0f, 0.0f, 1.0f);
    return identity;
}

const char* toString(const Quaternion& q, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
    {
        return "";
    }
    if (sprintfSafe(buffer, size, "(%f,%f,%f,%f)", static_cast<double>(q.x),
                    static_cast<double>(q.y), static_cast<double>(q.z),
                    static_cast<double>(q.w)) <= 0)
    {
        return "";
    }
    return buffer;
}

} // namespace mvl
