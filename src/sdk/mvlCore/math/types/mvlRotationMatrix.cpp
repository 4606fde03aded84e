// Out-of-line RotationMatrix operations: inverse and comparisons (setAxis_Zy lives with the
// frame code in mvlRotationConversions.cpp).
#include "mvlCore/math/types/mvlRotationMatrix.h"

#include <cmath>

namespace mvl
{

RotationMatrix RotationMatrix::inverse() const
{
    // c00, c01 and c02 are the signed cofactors of row 0. They serve both for the determinant and,
    // unchanged, as column 0 of the result.
    const float c00 = _m[1][1] * _m[2][2] - _m[1][2] * _m[2][1];
    const float c01 = _m[1][2] * _m[2][0] - _m[1][0] * _m[2][2];
    const float c02 = _m[1][0] * _m[2][1] - _m[1][1] * _m[2][0];
    // Expansion along row 0. For the identity, c00 = 1 and c01 = c02 = 0, so det = 1.
    const float det = _m[0][0] * c00 + _m[0][1] * c01 + _m[0][2] * c02;
    // For a nearly singular input such as diag(1e-7, 1, 1), det is 1e-7, and the zero matrix is
    // returned instead of entries near 1e7.
    if (std::fabs(det) <= 1e-6f)
    {
        return RotationMatrix(0, 0, 0, 0, 0, 0, 0, 0, 0);
    }
    const float id = 1.0f / det;
    // The arguments are in row order. Entry (r, c) is the cofactor of (c, r) divided by det, which
    // makes the result the adjugate over the determinant.
    return RotationMatrix(c00 * id, (_m[0][2] * _m[2][1] - _m[0][1] * _m[2][2]) * id,
                          (_m[0][1] * _m[1][2] - _m[0][2] * _m[1][1]) * id, c01 * id,
                          (_m[0][0] * _m[2][2] - _m[0][2] * _m[2][0]) * id,
                          (_m[0][2] * _m[1][0] - _m[0][0] * _m[1][2]) * id, c02 * id,
                          (_m[0][1] * _m[2][0] - _m[0][0] * _m[2][1]) * id,
                          (_m[0][0] * _m[1][1] - _m[0][1] * _m[1][0]) * id);
}

// The padding column 3 is never compared. With exact float comparison, -0 equals +0.
bool RotationMatrix::operator==(const RotationMatrix& o) const
{
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
        {
            if (_m[r][c] != o._m[r][c])
            {
                return false;
            }
        }
    }
    return true;
}

bool RotationMatrix::approxEqual(const RotationMatrix& o, float eps) const
{
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
        {
            // A difference of exactly eps still counts as equal.
            if (std::fabs(_m[r][c] - o._m[r][c]) > eps)
            {
                return false;
            }
        }
    }
    return true;
}

} // namespace mvl
