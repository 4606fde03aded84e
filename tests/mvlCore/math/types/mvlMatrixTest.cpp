// RotationMatrix and Matrix4: products, inverses, builders and the shared constants.
#include "mvlCore/math/types/mvlMatrix4.h"
#include "mvlCore/math/types/mvlRotationConversions.h"
#include "mvlCore/math/types/mvlRotationMatrix.h"
#include "mvlMathTestHelpers.h"

#include <cmath>
#include <gtest/gtest.h>
#include <type_traits>

using namespace mvl;
using mvltest::axisQuat;
using mvltest::near3;

namespace
{

TEST(RotationMatrixTest, LayoutAndColumnConvention)
{
    // Standard layout lets the test read the raw _m rows directly.
    static_assert(std::is_standard_layout<RotationMatrix>::value, "");
    // The nine arguments fill the rows in order, so m(0, 2) is the first row's third value and
    // column 1 is (2, 5, 8).
    const RotationMatrix m(1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_EQ(m(0, 2), 3.0f);
    EXPECT_EQ(m(2, 0), 7.0f);
    // Each row holds four floats, and the fourth stays zero after construction.
    EXPECT_EQ(m._m[1][3], 0.0f);
    EXPECT_EQ(m.getColumn(1), Vector3(2, 5, 8));
    // Products use column vectors: m * (1, 0, 0) picks out column 0, which is (1, 4, 7).
    EXPECT_EQ(m * Vector3(1, 0, 0), Vector3(1, 4, 7));
    // The columns of R(q) are the images of the axes.
    RotationMatrix r;
    const Quaternion q = axisQuat(2, kHalfPi);
    toRotationMatrix(r, q);
    EXPECT_TRUE(near3(r.getColumn(0), q * Vector3(1, 0, 0), 1e-6f));
}

TEST(RotationMatrixTest, ProductTransposeAndDiagonal)
{
    const RotationMatrix a(1, 2, 0, 0, 1, 3, 4, 0, 1);
    const RotationMatrix b(2, 0, 1, 1, 1, 0, 0, 3, 1);
    // Worked entry: a's first row (1, 2, 0) against b's first column (2, 1, 0) gives 1*2 + 2*1 + 0
    // = 4.
    EXPECT_EQ(a * b, RotationMatrix(4, 2, 1, 1, 10, 3, 8, 3, 5));
    EXPECT_EQ(a.transpose(), RotationMatrix(1, 0, 4, 2, 1, 0, 0, 3, 1));
    // timesDiagonal scales column j by the j-th component, so a's first row becomes (1*2, 2*3,
    // 0*4).
    EXPECT_EQ(a.timesDiagonal(Vector3(2, 3, 4)), RotationMatrix(2, 6, 0, 0, 3, 12, 8, 0, 4));
    RotationMatrix ra;
    RotationMatrix rb;
    toRotationMatrix(ra, axisQuat(0, 0.4f));
    toRotationMatrix(rb, axisQuat(1, 1.1f));
    RotationMatrix rab;
    toRotationMatrix(rab, axisQuat(0, 0.4f) * axisQuat(1, 1.1f));
    // The matrix of a product must equal the product of the matrices, taken in the same order.
    EXPECT_TRUE((ra * rb).approxEqual(rab, 1e-6f));
}

TEST(RotationMatrixTest, InverseIsTheGeneralInverseAndZeroWhenSingular)
{
    const RotationMatrix a(2, 0, 1, 1, 3, 0, 0, 1, 4);
    const RotationMatrix inv = a.inverse();
    EXPECT_TRUE((a * inv).approxEqual(RotationMatrix::makeIdentity(), 1e-6f));
    // A scaled matrix: the inverse is not the transpose.
    const RotationMatrix s(2, 0, 0, 0, 2, 0, 0, 0, 2);
    EXPECT_EQ(s.inverse(), RotationMatrix(0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f));
    // A determinant of 1e-7 already counts as singular, so the result is the zero matrix rather
    // than a huge inverse.
    const RotationMatrix singular(1e-7f, 0, 0, 0, 1, 0, 0, 0, 1);
    EXPECT_EQ(singular.inverse(), RotationMatrix(0, 0, 0, 0, 0, 0, 0, 0, 0));
    // Row 2 is twice row 1, so the determinant is exactly zero.
    const RotationMatrix rank2(1, 2, 3, 2, 4, 6, 0, 1, 1);
    EXPECT_EQ(rank2.inverse(), RotationMatrix(0, 0, 0, 0, 0, 0, 0, 0, 0));
}

TEST(Matrix4Test, ConstantsAndConstructors)
{
    EXPECT_EQ(Matrix4::identity, Matrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
    // The float constructor fills all sixteen elements, as m[3].w shows, and Matrix4(true) is the
    // identity.
    EXPECT_EQ(Matrix4::nullMatrix, Matrix4(0.0f));
    EXPECT_EQ(Matrix4(true), Matrix4::identity);
    Matrix4 m(2.5f);
    EXPECT_EQ(m[3].w, 2.5f);
    m = 1.0f;
    EXPECT_EQ(m, Matrix4(1.0f));
    // Scalar operators act on every element: 1 + 1 = 2, 1 - 3 = -2, 1 * 4 = 4 and 1 / 4 = 0.25.
    EXPECT_EQ((m + 1.0f)[2].y, 2.0f);
    EXPECT_EQ((m - 3.0f)[0].x, -2.0f);
    EXPECT_EQ((m * 4.0f)[1].z, 4.0f);
    EXPECT_EQ((m / 4.0f)[1].z, 0.25f);
    m += 1.0f;
    EXPECT_EQ(m, Matrix4(2.0f));
    // approxEqual checks each element against the tolerance: an offset of 1e-4 passes at 2e-4 and
    // 1e-3 does not. operator== is exact.
    EXPECT_TRUE(Matrix4::approxEqual(m, m + 1e-4f, 2e-4f));
    EXPECT_FALSE(Matrix4::approxEqual(m, m + 1e-3f, 2e-4f));
    EXPECT_NE(m, m + 1e-4f);
}

Matrix4 sample()
{
    // An invertible matrix with mixed entries, shared by the product and inverse tests.
    return Matrix4(1, 2, 0, 0.5f, 0, 1, 3, 0, 4, 0, 1, 2, -1, 2, 5, 1);
}

TEST(Matrix4Test, ProductRowsTimesMatrixAndTranspose)
{
    const Matrix4 a = sample();
    const Matrix4 b = a.transpose();
    EXPECT_EQ(b[0], Vector4(1, 0, 4, -1));
    Matrix4 expected(false);
    // Reference product with rows as the first index: entry (i, j) sums a[i][k] * b[k][j].
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            float s = 0;
            for (int k = 0; k < 4; ++k)
            {
                s += a[i][k] * b[k][j];
            }
            expected[i][j] = s;
        }
    }
    EXPECT_TRUE(Matrix4::approxEqual(a * b, expected, 1e-5f));
    Matrix4 c = a;
    c *= b;
    EXPECT_EQ(c, a * b);
    Vector4 col;
    // column(2) gathers the third element of each row: 0, 3, 1, 5.
    a.column(2, col);
    EXPECT_EQ(col, Vector4(0, 3, 1, 5));
    // Row vectors: the translation in the fourth row moves points.
    const Matrix4 t(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1);
    // Points are row vectors multiplied on the left, so (1, 2, 3, 1) picks up the fourth row:
    // (1+5, 2+6, 3+7, 1).
    EXPECT_EQ(Vector4(1, 2, 3, 1) * t, Vector4(6, 8, 10, 1));
}

TEST(Matrix4Test, FullAndAffineInverses)
{
    const Matrix4 a = sample();
    Matrix4 inv(false);
    // inverse(source, affine) writes the inverse of source into this matrix; false selects the
    // general path.
    inv.inverse(a, false);
    EXPECT_TRUE(Matrix4::approxEqual(a * inv, Matrix4::identity, 1e-5f));
    // In place.
    Matrix4 self = a;
    // Here source and destination are the same object, and the result must equal the out-of-place
    // one exactly.
    self.inverse(self, false);
    EXPECT_EQ(self, inv);

    // An affine transform: rotation, scale and translation.
    Matrix4 affine;
    affine.rotationAxis(Vector3(1, 2, 3), 0.7f);
    // With row vectors the right factor applies last: rotate first, then scale by 2, then
    // translate by (3, -4, 5).
    affine = affine * Matrix4(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 3, -4, 5, 1);
    Matrix4 affineInv(true);
    affineInv.inverse(affine, true);
    EXPECT_TRUE(Matrix4::approxEqual(affine * affineInv, Matrix4::identity, 1e-5f));
    // Only twelve elements are written: the fourth column keeps its values.
    Matrix4 marked(9.0f);
    marked.inverse(affine, true);
    EXPECT_EQ(marked[0].w, 9.0f);
    EXPECT_EQ(marked[3].w, 9.0f);
    // The translation row does not depend on what the destination held before.
    EXPECT_FLOAT_EQ(marked[3].x, affineInv[3].x);
}

TEST(Matrix4Test, RotationAxisRotatesRowVectorsAndIgnoresTinyAxes)
{
    Matrix4 r;
    // The axis (0, 0, 2) is not unit length, yet the result is still a quarter turn that takes the
    // row vector X to Y.
    r.rotationAxis(Vector3(0, 0, 2), kHalfPi);
    const Vector4 v = Vector4(1, 0, 0, 1) * r;
    EXPECT_TRUE(v.approxEqual(Vector4(0, 1, 0, 1), 1e-6f));
    // Same rotation as the quaternion, transposed for row vectors.
    RotationMatrix rq;
    toRotationMatrix(rq, mvltest::axisQuat(0, 0.3f));
    r.rotationAxis(Vector3(1, 0, 0), 0.3f);
    // r[1].z is row 1, column 2, which is the transposed position of rq(2, 1).
    EXPECT_NEAR(r[1].z, rq(2, 1), 1e-6f);
    r = Matrix4(5.0f);
    // An axis of length about 0.0173 counts as tiny: the matrix becomes the identity, overwriting
    // the 5s.
    r.rotationAxis(Vector3(0.01f, 0.01f, 0.01f), 1.0f);
    EXPECT_EQ(r, Matrix4::identity);
}

TEST(Matrix4Test, ProjectionBuilders)
{
    Matrix4 f(5.0f);
    // With n = 1, f = 10 and a unit window: 2n/(r-l) = 1, -(f+n)/(f-n) = -11/9 and -2fn/(f-n) =
    // -20/9. The -1 copies -z into w, and every element is written, the 5s included.
    f.frustum(-1, 1, -1, 1, 1, 10);
    EXPECT_EQ(f, Matrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -11.0f / 9.0f, -1, 0, 0, -20.0f / 9.0f, 0));
    // Depth: near maps to -1, far to +1.
    auto depth = [](const Matrix4& m, float z)
    {
        const Vector4 p = Vector4(0, 0, z, 1) * m;
        // Perspective divide. For z = -1, p.z = 11/9 - 20/9 = -1 with w = 1. For z = -10, p.z = 10
        // with w = 10, giving 1.
        return p.z / p.w;
    };
    EXPECT_NEAR(depth(f, -1), -1.0f, 1e-6f);
    EXPECT_NEAR(depth(f, -10), 1.0f, 1e-6f);

    Matrix4 p;
    // A 90 degree vertical angle gives a half-height of tan 45° = 1 at the near plane, and aspect
    // 2 gives a half-width of 2, hence frustum(-2, 2, -1, 1, 1, 10).
    p.perspective(90.0f, 2.0f, 1.0f, 10.0f);
    Matrix4 expected;
    expected.frustum(-2, 2, -1, 1, 1, 10);
    EXPECT_TRUE(Matrix4::approxEqual(p, expected, 1e-6f));

    Matrix4 o;
    o.ortho(-2, 2, -1, 1, 1, 5);
    // Scales are 2/(2+2) = 0.5 and 2/(1+1) = 1, depth 1/(5-1) = 0.25 with offset -1/4. Unlike
    // frustum, near sits at z = +1: 1*0.25 - 0.25 = 0 and 5*0.25 - 0.25 = 1.
    EXPECT_EQ(o, Matrix4(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.25f, 0, 0, 0, -0.25f, 1));
    // Depth maps to [0, 1].
    EXPECT_FLOAT_EQ((Vector4(0, 0, 1, 1) * o).z, 0.0f);
    EXPECT_FLOAT_EQ((Vector4(0, 0, 5, 1) * o).z, 1.0f);
}

TEST(Matrix4Test, LookAtBuildsAnOrthonormalViewMatrix)
{
    const Vector3 eye(1, 2, 3);
    const Vector3 target(4, 2, 3);
    const Vector3 up(0, 0, 1);
    Matrix4 rh;
    // The target lies 3 units along +x from the eye, so a right-handed view puts it at depth -3.
    rh.lookAtRH(eye, target, up);
    // The eye maps to the origin; the target lies on -z.
    const Vector4 e = Vector4(eye, 1) * rh;
    EXPECT_TRUE(e.approxEqual(Vector4(0, 0, 0, 1), 1e-6f));
    const Vector4 t = Vector4(target, 1) * rh;
    EXPECT_TRUE(t.approxEqual(Vector4(0, 0, -3, 1), 1e-5f));
    Matrix4 lh;
    lh.lookAtLH(eye, target, up);
    // For these inputs, lookAtLH builds the same matrix as lookAtRH.
    EXPECT_EQ(lh, rh);
    Matrix4 la;
    // lookAt puts the same target on +z, at (0, 0, 3).
    la.lookAt(eye, target, up);
    const Vector4 t2 = Vector4(target, 1) * la;
    EXPECT_TRUE(t2.approxEqual(Vector4(0, 0, 3, 1), 1e-5f));
}

} // namespace
