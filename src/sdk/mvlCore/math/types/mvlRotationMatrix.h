// 3x3 rotation matrix in the column-vector convention, stored as three padded rows.
#pragma once

#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/mvlExport.h"

namespace mvl
{

/// A 3x3 matrix acting on column vectors (M v); its columns are the images of the X, Y and Z
/// axes. Stored as three rows of four floats, the fourth of each always 0.
struct MVL_API RotationMatrix
{
    alignas(16) float _m[3][4];

    /// The elements are unspecified until the caller fills them (this implementation zeroes them).
    constexpr RotationMatrix() : _m{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}} {}
    /// Nine elements in row order: r00, r01, r02, r10, ..., r22.
    constexpr RotationMatrix(float r00, float r01, float r02, float r10, float r11, float r12,
                             float r20, float r21, float r22)
        : _m{{r00, r01, r02, 0}, {r10, r11, r12, 0}, {r20, r21, r22, 0}}
    {
    }

    static constexpr RotationMatrix makeIdentity()
    {
        return RotationMatrix(1, 0, 0, 0, 1, 0, 0, 0, 1);
    }

    /// Element (row r, column c), both in [0, 2].
    float& operator()(int r, int c) { return _m[r][c]; }
    constexpr float operator()(int r, int c) const { return _m[r][c]; }

    constexpr Vector3 getRow(int r) const { return Vector3(_m[r][0], _m[r][1], _m[r][2]); }
    constexpr Vector3 getColumn(int c) const { return Vector3(_m[0][c], _m[1][c], _m[2][c]); }
    void setColumn(int c, const Vector3& v)
    {
        _m[0][c] = v.x;
        _m[1][c] = v.y;
        _m[2][c] = v.z;
    }
    /// Stores X, Y and Z as the three columns.
    void setColumns(const Vector3& X, const Vector3& Y, const Vector3& Z)
    {
        setColumn(0, X);
        setColumn(1, Y);
        setColumn(2, Z);
    }

    /// Standard matrix product self * o.
    RotationMatrix operator*(const RotationMatrix& o) const
    {
        RotationMatrix r;
        for (int i = 0; i < 3; ++i)
        {
            for (int j = 0; j < 3; ++j)
            {
                r._m[i][j] = _m[i][0] * o._m[0][j] + _m[i][1] * o._m[1][j] + _m[i][2] * o._m[2][j];
            }
        }
        return r;
    }
    /// M v.
    constexpr Vector3 operator*(const Vector3& v) const
    {
        return Vector3(_m[0][0] * v.x + _m[0][1] * v.y + _m[0][2] * v.z,
                       _m[1][0] * v.x + _m[1][1] * v.y + _m[1][2] * v.z,
                       _m[2][0] * v.x + _m[2][1] * v.y + _m[2][2] * v.z);
    }
    /// M diag(v.x, v.y, v.z): column c scaled by v[c].
    RotationMatrix timesDiagonal(const Vector3& v) const
    {
        return RotationMatrix(_m[0][0] * v.x, _m[0][1] * v.y, _m[0][2] * v.z, _m[1][0] * v.x,
                              _m[1][1] * v.y, _m[1][2] * v.z, _m[2][0] * v.x, _m[2][1] * v.y,
                              _m[2][2] * v.z);
    }
    /// The transposed matrix (self is unchanged).
    constexpr RotationMatrix transpose() const
    {
        return RotationMatrix(_m[0][0], _m[1][0], _m[2][0], _m[0][1], _m[1][1], _m[2][1], _m[0][2],
                              _m[1][2], _m[2][2]);
    }
    constexpr float determinant() const
    {
        return _m[0][0] * (_m[1][1] * _m[2][2] - _m[1][2] * _m[2][1]) -
               _m[0][1] * (_m[1][0] * _m[2][2] - _m[1][2] * _m[2][0]) +
               _m[0][2] * (_m[1][0] * _m[2][1] - _m[1][1] * _m[2][0]);
    }
    /// The general inverse through cofactors (not the transpose); the zero matrix when
    /// |det| <= 1e-6. Self is unchanged.
    RotationMatrix inverse() const;
    /// Builds the frame of Axis_Zy_toQuaternion(Z, y) and stores X, Y, Z as the columns.
    void setAxis_Zy(const Vector3& Z, const Vector3& y);

    /// Exact comparison of the nine elements.
    bool operator==(const RotationMatrix& o) const;
    bool operator!=(const RotationMatrix& o) const { return !(*this == o); }
    /// True when every element differs by at most eps.
    bool approxEqual(const RotationMatrix& o, float eps) const;
};

static_assert(sizeof(RotationMatrix) == 48, "RotationMatrix is three 16-byte rows");

} // namespace mvl
