// Matrix4: shared constants, element-wise operations, inverses and builders.
#include "mvlCore/math/types/mvlMatrix4.h"

#include "mvlCore/math/types/mvlTrigonometryPrivate.h"

namespace mvl
{

// Both come from the constexpr bool constructor, so they are constant-initialised before any
// dynamic initialiser runs.
const Matrix4 Matrix4::identity(true);
const Matrix4 Matrix4::nullMatrix(false);

Matrix4 Matrix4::operator+(float s) const
{
    // Copies self and reuses operator+=, so the scalar reaches all sixteen elements, including the
    // translation row and the fourth column.
    Matrix4 r(*this);
    r += s;
    return r;
}

Matrix4& Matrix4::operator+=(float s)
{
    for (Vector4& row : _rows)
    {
        row += Vector4(s, s, s, s);
    }
    return *this;
}

Matrix4 Matrix4::operator-(float s) const
{
    Matrix4 r(*this);
    for (Vector4& row : r._rows)
    {
        row -= Vector4(s, s, s, s);
    }
    return r;
}

Matrix4 Matrix4::operator*(float s) const
{
    Matrix4 r(*this);
    for (Vector4& row : r._rows)
    {
        // Every element is scaled, the translation row too; operator/ divides the same way, and s
        // = 0 gives non-finite elements.
        row *= s;
    }
    return r;
}

Matrix4 Matrix4::operator/(float s) const
{
    Matrix4 r(*this);
    for (Vector4& row : r._rows)
    {
        row /= s;
    }
    return r;
}

Matrix4& Matrix4::operator=(float value)
{
    for (Vector4& row : _rows)
    {
        row = Vector4(value, value, value, value);
    }
    return *this;
}

Matrix4 Matrix4::transpose() const
{
    // r starts zeroed, and each of its rows is overwritten with the matching column of self.
    Matrix4 r(false);
    for (int i = 0; i < 4; ++i)
    {
        column(i, r._rows[i]);
    }
    return r;
}

bool Matrix4::operator==(const Matrix4& o) const
{
    return _rows[0] == o._rows[0] && _rows[1] == o._rows[1] && _rows[2] == o._rows[2] &&
           _rows[3] == o._rows[3];
}

bool Matrix4::approxEqual(const Matrix4& a, const Matrix4& b, float eps)
{
    for (int i = 0; i < 4; ++i)
    {
        if (!a._rows[i].approxEqual(b._rows[i], eps))
        {
            return false;
        }
    }
    return true;
}

void Matrix4::inverse(const Matrix4& m, bool affine)
{
    // All sixteen elements are copied into locals before any write, which is what lets m be self.
    const float m00 = m[0].x, m01 = m[0].y, m02 = m[0].z, m03 = m[0].w;
    const float m10 = m[1].x, m11 = m[1].y, m12 = m[1].z, m13 = m[1].w;
    const float m20 = m[2].x, m21 = m[2].y, m22 = m[2].z, m23 = m[2].w;
    const float m30 = m[3].x, m31 = m[3].y, m32 = m[3].z, m33 = m[3].w;
    if (affine)
    {
        // Determinant of the upper 3x3 block by the rule of Sarrus; a zero determinant makes id
        // infinite.
        const float det = m00 * m11 * m22 + m01 * m12 * m20 + m02 * m10 * m21 - m02 * m11 * m20 -
                          m01 * m10 * m22 - m00 * m12 * m21;
        const float id = 1.0f / det;
        const float i00 = (m11 * m22 - m12 * m21) * id;
        const float i01 = (m02 * m21 - m01 * m22) * id;
        const float i02 = (m01 * m12 - m02 * m11) * id;
        const float i10 = (m12 * m20 - m10 * m22) * id;
        const float i11 = (m00 * m22 - m02 * m20) * id;
        const float i12 = (m02 * m10 - m00 * m12) * id;
        const float i20 = (m10 * m21 - m11 * m20) * id;
        const float i21 = (m01 * m20 - m00 * m21) * id;
        const float i22 = (m00 * m11 - m01 * m10) * id;
        _rows[0].x = i00;
        _rows[0].y = i01;
        _rows[0].z = i02;
        _rows[1].x = i10;
        _rows[1].y = i11;
        _rows[1].z = i12;
        _rows[2].x = i20;
        _rows[2].y = i21;
        _rows[2].z = i22;
        // The translation row becomes -(t M^-1) with t = (m30, m31, m32): an identity block with t
        // = (2, 3, 4) gives (-2, -3, -4).
        _rows[3].x = -(m30 * i00 + m31 * i10 + m32 * i20);
        _rows[3].y = -(m30 * i01 + m31 * i11 + m32 * i21);
        _rows[3].z = -(m30 * i02 + m31 * i12 + m32 * i22);
        return;
    }
    // 2x2 minors of the upper two rows (s) and the lower two rows (c).
    const float s0 = m00 * m11 - m10 * m01;
    const float s1 = m00 * m12 - m10 * m02;
    const float s2 = m00 * m13 - m10 * m03;
    const float s3 = m01 * m12 - m11 * m02;
    const float s4 = m01 * m13 - m11 * m03;
    const float s5 = m02 * m13 - m12 * m03;
    const float c5 = m22 * m33 - m32 * m23;
    const float c4 = m21 * m33 - m31 * m23;
    const float c3 = m21 * m32 - m31 * m22;
    const float c2 = m20 * m33 - m30 * m23;
    const float c1 = m20 * m32 - m30 * m22;
    const float c0 = m20 * m31 - m30 * m21;
    // Laplace expansion by row pairs: each upper minor is paired with its complementary lower
    // minor, with the signs of the six-term formula.
    const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // The elements below are the adjugate (transposed cofactors) scaled by 1 / det, and every
    // input is read from the locals.
    const float id = 1.0f / det;
    *this = Matrix4((m11 * c5 - m12 * c4 + m13 * c3) * id, (-m01 * c5 + m02 * c4 - m03 * c3) * id,
                    (m31 * s5 - m32 * s4 + m33 * s3) * id, (-m21 * s5 + m22 * s4 - m23 * s3) * id,
                    (-m10 * c5 + m12 * c2 - m13 * c1) * id, (m00 * c5 - m02 * c2 + m03 * c1) * id,
                    (-m30 * s5 + m32 * s2 - m33 * s1) * id, (m20 * s5 - m22 * s2 + m23 * s1) * id,
                    (m10 * c4 - m11 * c2 + m13 * c0) * id, (-m00 * c4 + m01 * c2 - m03 * c0) * id,
                    (m30 * s4 - m31 * s2 + m33 * s0) * id, (-m20 * s4 + m21 * s2 - m23 * s0) * id,
                    (-m10 * c3 + m11 * c1 - m12 * c0) * id, (m00 * c3 - m01 * c1 + m02 * c0) * id,
                    (-m30 * s3 + m31 * s1 - m32 * s0) * id, (m20 * s3 - m21 * s1 + m22 * s0) * id);
}

void Matrix4::frustum(float left, float right, float bottom, float top, float nearPlane,
                      float farPlane)
{
    *this = nullMatrix;
    // Elements not set below stay zero from nullMatrix; the first two rows scale x and y to the
    // near-plane window.
    _rows[0].x = 2.0f * nearPlane / (right - left);
    _rows[1].y = 2.0f * nearPlane / (top - bottom);
    _rows[2].x = (right + left) / (right - left);
    _rows[2].y = (top + bottom) / (top - bottom);
    // With near 1 and far 3 these are -2 and -3: z = -1 gives depth -1 with w' = 1, and z = -3
    // gives 3 / 3 = 1.
    _rows[2].z = -(farPlane + nearPlane) / (farPlane - nearPlane);
    // This -1 makes w' = -z, the divisor of the perspective division.
    _rows[2].w = -1.0f;
    _rows[3].z = -2.0f * farPlane * nearPlane / (farPlane - nearPlane);
}

void Matrix4::perspective(float fovyDegrees, float aspect, float nearPlane, float farPlane)
{
    // fovyDegrees * pi / 360 is half the field of view in radians, so h is the half-height at the
    // near plane: 90 degrees with near 1 gives h = 1.
    const float h = std::tan(fovyDegrees * kPi / 360.0f) * nearPlane;
    frustum(-aspect * h, aspect * h, -h, h, nearPlane, farPlane);
}

void Matrix4::ortho(float left, float right, float bottom, float top, float nearPlane,
                    float farPlane)
{
    *this = nullMatrix;
    _rows[0].x = 2.0f / (right - left);
    _rows[1].y = 2.0f / (top - bottom);
    // Depth is (z - near) / (far - near): z = near maps to 0 and z = far maps to 1.
    _rows[2].z = 1.0f / (farPlane - nearPlane);
    // Centres x: left 0 and right 2 give scale 1 and offset -1, which maps 0 to -1 and 2 to 1.
    _rows[3].x = (left + right) / (left - right);
    _rows[3].y = (top + bottom) / (bottom - top);
    _rows[3].z = nearPlane / (nearPlane - farPlane);
    _rows[3].w = 1.0f;
}

void Matrix4::rotationAxis(const Vector3& axis, float angle)
{
    const float l2 = axis.squaredLength();
    // The test is on the squared length, so any axis shorter than about 0.0316 gives the identity.
    if (l2 < 0.001f)
    {
        *this = identity;
        return;
    }
    const Vector3 n = axis / std::sqrt(l2);
    float s;
    float c;
    trigonometry::sineCosine(angle, s, c);
    // For axis (0, 0, 1) and angle pi/2 the first row is (0, 1, 0, 0), which carries the row
    // vector (1, 0, 0) to (0, 1, 0).
    const float t = 1.0f - c;
    // The transpose of Rodrigues' matrix: row vectors are rotated by v M.
    *this = Matrix4(c + t * n.x * n.x, t * n.x * n.y + s * n.z, t * n.x * n.z - s * n.y, 0.0f,
                    t * n.x * n.y - s * n.z, c + t * n.y * n.y, t * n.y * n.z + s * n.x, 0.0f,
                    t * n.x * n.z + s * n.y, t * n.y * n.z - s * n.x, c + t * n.z * n.z, 0.0f, 0.0f,
                    0.0f, 0.0f, 1.0f);
}

namespace
{
Matrix4 viewFromAxes(const Vector3& eye, const Vector3& z, const Vector3& up)
{
    // x = up × z and y = z × x complete a right-handed basis with z. The axes sit in the columns,
    // so v M yields view coordinates, and the fourth row -(axis · eye) moves eye to the origin.
    const Vector3 x = up.cross(z).getNormalized();
    const Vector3 y = z.cross(x).getNormalized();
    return Matrix4(x.x, y.x, z.x, 0.0f, x.y, y.y, z.y, 0.0f, x.z, y.z, z.z, 0.0f, -x.dot(eye),
                   -y.dot(eye), -z.dot(eye), 1.0f);
}
} // namespace

// z points from the target back to eye, so the viewer looks along -z.
void Matrix4::lookAtRH(const Vector3& eye, const Vector3& target, const Vector3& up)
{
    *this = viewFromAxes(eye, (eye - target).getNormalized(), up);
}

// z points toward the target, so the viewer looks along +z.
void Matrix4::lookAt(const Vector3& eye, const Vector3& target, const Vector3& up)
{
    *this = viewFromAxes(eye, (target - eye).getNormalized(), up);
}

void Matrix4::lookAtLH(const Vector3& eye, const Vector3& target, const Vector3& up)
{
    lookAtRH(eye, target, up);
}

} // namespace mvl
