// Out-of-line quaternion operations: division, interpolation, fractional products, constants.
#include "mvlCore/math/types/mvlQuaternion.h"

#include "mvlCore/system/debug/mvlAssert.h"

namespace mvl
{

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
        const float s = std::sin(theta);
        w1 = std::sin((1.0f - alpha) * theta) / s;
        w2 = std::sin(alpha * theta) / s;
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
    const float wa = std::sin((1.0f - t) * theta) / s;
    const float wb = std::sin(t * theta) / s;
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
