// 4x4 float matrix in the row-vector convention, with projection and view builders.
#pragma once

#include "mvlCore/math/types/mvlMathDefs.h"
#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/math/types/mvlVector4.h"
#include "mvlCore/mvlExport.h"

namespace mvl
{

/// A 4x4 matrix acting on row vectors (v M): the translation sits in the fourth row and products
/// read left to right in the order the transforms apply. Four rows, each a Vector4.
struct MVL_API Matrix4
{
    alignas(16) Vector4 _rows[4];

    /// The identity when asIdentity is true. With false the elements are for the caller to fill
    /// (this implementation zeroes them).
    constexpr explicit Matrix4(bool asIdentity = true)
        : _rows{Vector4(asIdentity ? 1.0f : 0.0f, 0, 0, 0),
                Vector4(0, asIdentity ? 1.0f : 0.0f, 0, 0),
                Vector4(0, 0, asIdentity ? 1.0f : 0.0f, 0),
                Vector4(0, 0, 0, asIdentity ? 1.0f : 0.0f)}
    {
    }
    /// Every element set to value.
    constexpr explicit Matrix4(float value)
        : _rows{Vector4(value, value, value, value), Vector4(value, value, value, value),
                Vector4(value, value, value, value), Vector4(value, value, value, value)}
    {
    }
    /// Sixteen elements in row order.
    constexpr Matrix4(float m00, float m01, float m02, float m03, float m10, float m11, float m12,
                      float m13, float m20, float m21, float m22, float m23, float m30, float m31,
                      float m32, float m33)
        : _rows{Vector4(m00, m01, m02, m03), Vector4(m10, m11, m12, m13),
                Vector4(m20, m21, m22, m23), Vector4(m30, m31, m32, m33)}
    {
    }

    /// The identity and the zero matrix, constant-initialised when the library is loaded.
    static const Matrix4 identity;
    static const Matrix4 nullMatrix;

    /// Row i (0 to 3).
    Vector4& operator[](int i) { return _rows[i]; }
    constexpr const Vector4& operator[](int i) const { return _rows[i]; }
    /// out = column i (0 to 3).
    void column(int i, Vector4& out) const
    {
        out = Vector4(_rows[0][i], _rows[1][i], _rows[2][i], _rows[3][i]);
    }

    /// Element-wise operations with a float.
    Matrix4 operator+(float s) const;
    Matrix4& operator+=(float s);
    Matrix4 operator-(float s) const;
    Matrix4 operator*(float s) const;
    Matrix4 operator/(float s) const;
    /// Every element set to value.
    Matrix4& operator=(float value);

    /// Matrix product: row i of the result is row i of self times o.
    Matrix4 operator*(const Matrix4& o) const
    {
        Matrix4 r(false);
#ifdef MVL_MATH_HAS_SSE
        const __m128 b0 = _mm_load_ps(&o._rows[0].x);
        const __m128 b1 = _mm_load_ps(&o._rows[1].x);
        const __m128 b2 = _mm_load_ps(&o._rows[2].x);
        const __m128 b3 = _mm_load_ps(&o._rows[3].x);
        const __m128 r0 = rowTimes(_mm_load_ps(&_rows[0].x), b0, b1, b2, b3);
        const __m128 r1 = rowTimes(_mm_load_ps(&_rows[1].x), b0, b1, b2, b3);
        const __m128 r2 = rowTimes(_mm_load_ps(&_rows[2].x), b0, b1, b2, b3);
        const __m128 r3 = rowTimes(_mm_load_ps(&_rows[3].x), b0, b1, b2, b3);
        _mm_store_ps(&r._rows[0].x, r0);
        _mm_store_ps(&r._rows[1].x, r1);
        _mm_store_ps(&r._rows[2].x, r2);
        _mm_store_ps(&r._rows[3].x, r3);
#else
        for (int i = 0; i < 4; ++i)
        {
            const Vector4& a = _rows[i];
            r._rows[i] = o._rows[0] * a.x + o._rows[1] * a.y + o._rows[2] * a.z + o._rows[3] * a.w;
        }
#endif
        return r;
    }
    Matrix4& operator*=(const Matrix4& o)
    {
        *this = *this * o;
        return *this;
    }

    /// The transposed matrix (self is unchanged).
    Matrix4 transpose() const;

    /// Exact comparison of all sixteen elements.
    bool operator==(const Matrix4& o) const;
    bool operator!=(const Matrix4& o) const
    {
        return !(*this == o);
    }
    /// True when every element differs by at most eps.
    static bool approxEqual(const Matrix4& a, const Matrix4& b, float eps);

    /// self <- inverse of m (m may be self). affine: the upper 3x3 block is inverted through
    /// cofactors and the fourth row becomes -(t M^-1) for the translation row t; only these twelve
    /// elements are written (the fourth column keeps its values). Otherwise the full inverse by
    /// cofactor expansion. Neither tests the determinant: a singular m gives non-finite elements.
    void inverse(const Matrix4& m, bool affine);

    // Builders: each overwrites all sixteen elements. Degenerate extents (left == right,
    // near == far, ...) give non-finite elements.

    /// Perspective projection of the view volume, depth mapped to [-1, 1].
    void frustum(float left, float right, float bottom, float top, float nearPlane, float farPlane);
    /// frustum of a symmetric volume with the vertical field of view fovyDegrees (degrees).
    void perspective(float fovyDegrees, float aspect, float nearPlane, float farPlane);
    /// Orthographic projection, depth mapped to [0, 1].
    void ortho(float left, float right, float bottom, float top, float nearPlane, float farPlane);
    /// Rotation by angle (radians) about axis, for row vectors; the identity when |axis|^2 < 0.001.
    void rotationAxis(const Vector3& axis, float angle);
    /// Right-handed view matrix looking from eye toward target (z = n(eye - target)).
    void lookAtRH(const Vector3& eye, const Vector3& target, const Vector3& up);
    /// As lookAtRH with z = n(target - eye).
    void lookAt(const Vector3& eye, const Vector3& target, const Vector3& up);
    /// Builds exactly the matrix of lookAtRH.
    void lookAtLH(const Vector3& eye, const Vector3& target, const Vector3& up);

private:
#ifdef MVL_MATH_HAS_SSE
    /// One row of a product: a.x b0 + a.y b1 + a.z b2 + a.w b3.
    static __m128 rowTimes(__m128 a, __m128 b0, __m128 b1, __m128 b2, __m128 b3)
    {
        __m128 v = _mm_mul_ps(_mm_shuffle_ps(a, a, 0x00), b0);
        v = _mm_add_ps(v, _mm_mul_ps(_mm_shuffle_ps(a, a, 0x55), b1));
        v = _mm_add_ps(v, _mm_mul_ps(_mm_shuffle_ps(a, a, 0xAA), b2));
        return _mm_add_ps(v, _mm_mul_ps(_mm_shuffle_ps(a, a, 0xFF), b3));
    }
#endif
};

static_assert(sizeof(Matrix4) == 64, "Matrix4 is four 16-byte rows");

/// Row vector times matrix: v M.
inline Vector4 operator*(const Vector4& v, const Matrix4& m)
{
    return m[0] * v.x + m[1] * v.y + m[2] * v.z + m[3] * v.w;
}

} // namespace mvl
