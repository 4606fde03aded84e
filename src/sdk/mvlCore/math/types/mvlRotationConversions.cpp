// Rotation conversions that are not on the per-bone hot path.
#include "mvlCore/math/types/mvlRotationConversions.h"

#include "mvlCore/math/types/mvlAngleUtils.h"
#include "mvlCore/math/types/mvlTrigonometryPrivate.h"

namespace mvl
{

void fromQuaternion(RotationMatrix& m, const Quaternion& q)
{
    // Every element below is the unit-quaternion formula divided by n = |q|^2, so any non-zero
    // multiple k q gives the same matrix. For example q = (0, 0, 0, 2) gives n = 4 and in = 0.25,
    // so the diagonal ww * in is 1 and the off-diagonals are 0: the identity.
    const float n = q.squaredLength();
    // The negated comparison also sends a NaN length to the identity, since any comparison with
    // NaN is false.
    if (!(n > 1e-30f))
    {
        m = RotationMatrix::makeIdentity();
        return;
    }
    const float in = 1.0f / n;
    const float xx = q.x * q.x;
    const float yy = q.y * q.y;
    const float zz = q.z * q.z;
    const float ww = q.w * q.w;
    const float xy = q.x * q.y;
    const float xz = q.x * q.z;
    const float yz = q.y * q.z;
    const float wx = q.w * q.x;
    const float wy = q.w * q.y;
    const float wz = q.w * q.z;
    // The diagonal is written xx - yy - zz + ww instead of 1 - 2(yy + zz); the two agree only for
    // unit q, and only the first stays right after the division by n.
    m = RotationMatrix((xx - yy - zz + ww) * in, 2.0f * (xy - wz) * in, 2.0f * (xz + wy) * in,
                       2.0f * (xy + wz) * in, (-xx + yy - zz + ww) * in, 2.0f * (yz - wx) * in,
                       2.0f * (xz - wy) * in, 2.0f * (yz + wx) * in, (-xx - yy + zz + ww) * in);
}

void toQuaternion(Quaternion& q, float angle, Axis::Value axis)
{
    float s;
    float c;
    // The half angle is used because a quaternion holds sin and cos of half the turn about its
    // axis.
    trigonometry::sineCosine(angle * 0.5f, s, c);
    switch (axis)
    {
    case Axis::X:
        q = Quaternion(s, 0.0f, 0.0f, c);
        break;
    case Axis::Y:
        q = Quaternion(0.0f, s, 0.0f, c);
        break;
    // Axis::Z and any value other than X or Y land here.
    default:
        q = Quaternion(0.0f, 0.0f, s, c);
        break;
    }
}

void toQuaternion(Quaternion& q, const AxisAngle& axisAngle)
{
    float s;
    float c;
    trigonometry::sineCosine(axisAngle.angle * 0.5f, s, c);
    // The axis is not normalised, so an axis of length L gives a quaternion of length about L in
    // its vector part.
    q = Quaternion(axisAngle.axis * s, c);
}

Quaternion quaternionFromAngle(float angle)
{
    Quaternion q;
    toQuaternion(q, angle, Axis::Z);
    return q;
}

void toRotationMatrix(RotationMatrix& m, const AxisAngle& axisAngle)
{
    const float a = AngleUtils::getModuloValue(axisAngle.angle);
    float s;
    float c;
    trigonometry::sineCosine(a, s, c);
    // t = 1 - cos builds Rodrigues' matrix c I + s [n]x + t n n^T row by row. An angle of 0 gives
    // s = 0 and t = 0, so the identity for any axis.
    const float t = 1.0f - c;
    const Vector3& n = axisAngle.axis;
    m = RotationMatrix(c + t * n.x * n.x, t * n.x * n.y - s * n.z, t * n.x * n.z + s * n.y,
                       t * n.x * n.y + s * n.z, c + t * n.y * n.y, t * n.y * n.z - s * n.x,
                       t * n.x * n.z - s * n.y, t * n.y * n.z + s * n.x, c + t * n.z * n.z);
}

// ---- Euler angles ----

namespace
{

// These are the four half-angle products shared by the four axis orders. Each toQuaternion
// function places a, b and c on its own x, y and z.
struct EulerTerms
{
    float a;
    float b;
    float c;
    float w;
};

EulerTerms eulerTerms(const EulerAngles& e)
{
    float s0, c0, s1, c1, s2, c2;
    trigonometry::sineCosine(e[0] * 0.5f, s0, c0);
    trigonometry::sineCosine(e[1] * 0.5f, s1, c1);
    trigonometry::sineCosine(e[2] * 0.5f, s2, c2);
    EulerTerms t;
    // Tracing single angles: e = (0, θ, 0) leaves only a = sin(θ/2), w = cos(θ/2). e = (θ, 0, 0)
    // leaves only b, and e = (0, 0, θ) leaves only c.
    t.a = s1 * c0 * c2 - c1 * s0 * s2;
    t.b = c1 * s0 * c2 + s1 * c0 * s2;
    t.c = c0 * c1 * s2 + s0 * s1 * c2;
    t.w = c0 * c1 * c2 - s0 * s1 * s2;
    return t;
}

/// q itself when it is unit within float rounding, else q normalised (zero stays zero).
Quaternion unitForExtraction(const Quaternion& q)
{
    const float n = q.squaredLength();
    // With a tolerance of 1e-5, n = 1.000008 is kept as it is while n = 1.0001 is normalised.
    if (std::fabs(n - 1.0f) <= 1e-5f)
    {
        return q;
    }
    return q.getNormalized();
}

/// The shared extraction with (a, b, c) the order's components of a unit quaternion.
int eulerFromComponents(EulerAngles& e, float a, float b, float c, float w)
{
    // For a unit quaternion 2t is the sine of the middle angle: with only a = sin(θ/2) and w =
    // cos(θ/2), t = sin(θ)/2. A 1e-5 band around 0.5 is the roughly 0.0063 rad gimbal-lock window.
    const float t = b * c + a * w;
    if (std::fabs(t - 0.5f) <= 1e-5f)
    {
        // At the lock the first and third turns share an axis, so the third is set to 0 and the
        // first takes the whole combined turn 2 atan2(b, w); the code 1 reports it.
        e = EulerAngles(2.0f * std::atan2(b, w), kHalfPi, 0.0f);
        return 1;
    }
    if (std::fabs(t + 0.5f) <= 1e-5f)
    {
        e = EulerAngles(-2.0f * std::atan2(b, w), -kHalfPi, 0.0f);
        return 2;
    }
    // 2t is clamped because rounding can push it just past ±1, where asin returns NaN.
    e = EulerAngles(std::atan2(2.0f * (c * w - a * b), 1.0f - 2.0f * (c * c + a * a)),
                    std::asin(clampf(2.0f * t, -1.0f, 1.0f)),
                    std::atan2(2.0f * (b * w - a * c), 1.0f - 2.0f * (a * a + b * b)));
    return 0;
}

} // namespace

void toQuaternionZYX(Quaternion& q, const EulerAngles& e)
{
    const EulerTerms t = eulerTerms(e);
    // With e = (θ, 0, 0) only b is non-zero and it lands in z, so the first stored angle turns
    // about Z in this order.
    q = Quaternion(t.c, t.a, t.b, t.w);
}

void toQuaternionZXY(Quaternion& q, const EulerAngles& e)
{
    const EulerTerms t = eulerTerms(e);
    q = Quaternion(t.a, t.c, t.b, t.w);
}

void toQuaternionYZX(Quaternion& q, const EulerAngles& e)
{
    const EulerTerms t = eulerTerms(e);
    q = Quaternion(t.c, t.b, t.a, t.w);
}

void toQuaternionXYZ(Quaternion& q, const EulerAngles& e)
{
    const EulerTerms t = eulerTerms(e);
    q = Quaternion(t.b, t.a, t.c, t.w);
}

int toEulerAnglesZYX(EulerAngles& e, const Quaternion& q)
{
    const Quaternion u = unitForExtraction(q);
    // Each extraction passes its own permutation of x, y and z as (a, b, c) to the shared formula.
    // The return code is the one from eulerFromComponents.
    return eulerFromComponents(e, u.y, u.x, u.z, u.w);
}

int toEulerAnglesZXY(EulerAngles& e, const Quaternion& q)
{
    const Quaternion u = unitForExtraction(q);
    return eulerFromComponents(e, u.x, u.y, u.z, u.w);
}

int toEulerAnglesYZX(EulerAngles& e, const Quaternion& q)
{
    const Quaternion u = unitForExtraction(q);
    return eulerFromComponents(e, u.z, u.x, u.y, u.w);
}

int toEulerAnglesXYZ(EulerAngles& e, const Quaternion& q)
{
    const Quaternion u = unitForExtraction(q);
    return eulerFromComponents(e, u.y, u.z, u.x, u.w);
}

int toEulerHeadingZYX(float& heading, const Quaternion& q)
{
    EulerAngles e;
    const int code = toEulerAnglesZYX(e, q);
    // Only e[0] is kept; the code still flags a gimbal lock, where this heading holds the combined
    // turn.
    heading = e[0];
    return code;
}

// ---- axis-angle ----

void toAxisAngle(AxisAngle& axisAngle, const Quaternion& q)
{
    Quaternion u = q;
    const float n = q.squaredLength();
    // A zero or NaN length gives the fixed answer of angle 0 about X.
    if (!(n > 1e-30f))
    {
        axisAngle.axis = Vector3(1.0f, 0.0f, 0.0f);
        axisAngle.angle = 0.0f;
        return;
    }
    // Normalising only when |q|^2 is off by more than 1e-5, or |w| exceeds 1, leaves near-unit
    // input untouched. The clamp keeps w inside acos's domain after rounding.
    if (std::fabs(n - 1.0f) > 1e-5f || std::fabs(u.w) > 1.0f)
    {
        u.normalizeSelf();
        u.w = clampf(u.w, -1.0f, 1.0f);
    }
    // For a unit q, |(x, y, z)| = sin(angle / 2) = sqrt(1 - w^2) and angle = 2 acos(w). The angle
    // is taken from atan2 of the vector part's length instead, which keeps small angles: in
    // float, w rounds to 1 for angles below about 5e-4 and acos(w) would give 0.
    const float s = u.getVector().length();
    // Below 1e-5 the vector part gives no usable direction. For example q = (0, 0, 0, -1) has s =
    // 0 and gives 2 acos(-1) = 2 pi about X.
    if (s >= 1e-5f)
    {
        // Example: q = (0, 0, sin 0.1, cos 0.1) gives s ≈ 0.0998, an angle of about 0.2 and the
        // axis (0, 0, 1).
        axisAngle.angle = 2.0f * std::atan2(s, u.w);
        axisAngle.axis = Vector3(u.x / s, u.y / s, u.z / s);
    }
    else
    {
        axisAngle.angle = 2.0f * std::acos(clampf(u.w, -1.0f, 1.0f));
        axisAngle.axis = Vector3(1.0f, 0.0f, 0.0f);
    }
}

// ---- interpolation ----

void interpolate_noFactorRangeCheck(Quaternion& out, const Quaternion& a, const Quaternion& b,
                                    float t)
{
    // q and -q are the same rotation, so flipping b keeps the blend on the shorter arc. With a =
    // (0, 0, 0, 1) and b = -a, bb equals a and the output is a for every t.
    const Quaternion bb = Quaternion::dotProduct(a, b) < 0.0f ? -b : b;
    out = a * (1.0f - t) + bb * t;
    // The linear blend is shorter than unit between its ends, so normalising restores a rotation.
    out.normalizeSelf();
}

// ---- frames from two axes ----

namespace
{

/// True when the cross product of a primary axis and its hint is too short to give a direction:
/// the hint is zero or parallel to the primary axis.
bool isDegenerateCross(const Vector3& c, const Vector3& primary, const Vector3& hint)
{
    const float c2 = c.squaredLength();
    // |p x h|^2 = |p|^2 |h|^2 sin^2, so the relative test means a sine of at most 1e-6 at any
    // scale. The absolute 1e-30 catches a zero hint or underflow.
    return c2 < 1e-30f || c2 <= 1e-12f * primary.squaredLength() * hint.squaredLength();
}

/// The coordinate axis least aligned with v (smallest absolute component, first on ties).
Vector3 leastAlignedAxis(const Vector3& v)
{
    const float ax = std::fabs(v.x);
    const float ay = std::fabs(v.y);
    const float az = std::fabs(v.z);
    // Example: v = (0.5, 0.5, 0.7) ties on x and y, and X wins as the first.
    if (ax <= ay && ax <= az)
    {
        return Vector3(1.0f, 0.0f, 0.0f);
    }
    if (ay <= az)
    {
        return Vector3(0.0f, 1.0f, 0.0f);
    }
    return Vector3(0.0f, 0.0f, 1.0f);
}

/// The hint to use with primary: the given one, or a stand-in when it cannot fix a direction.
Vector3 usableHint(const Vector3& primary, const Vector3& hint)
{
    if (isDegenerateCross(primary.cross(hint), primary, hint))
    {
        return leastAlignedAxis(primary);
    }
    return hint;
}

bool isZero(const Vector3& v)
{
    // Only an exact zero counts; a tiny non-zero primary axis still builds a frame.
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

Quaternion frameToQuaternion(const Vector3& X, const Vector3& Y, const Vector3& Z)
{
    Quaternion q;
    toQuaternion(q, X, Y, Z);
    return q;
}

} // namespace

Quaternion Axis_Xy_toQuaternion(const Vector3& X, const Vector3& y)
{
    if (isZero(X))
    {
        return Quaternion();
    }
    const Vector3 h = usableHint(X, y);
    // Y = (X x h) x X works out to h |X|^2 - X (X . h), the part of the hint perpendicular to X,
    // so Y points to the hint's side.
    const Vector3 Z = X.cross(h).getNormalized();
    const Vector3 Y = Z.cross(X).getNormalized();
    return frameToQuaternion(X.getNormalized(), Y, Z);
}

Quaternion Axis_Yx_toQuaternion(const Vector3& Y, const Vector3& x)
{
    if (isZero(Y))
    {
        return Quaternion();
    }
    const Vector3 h = usableHint(Y, x);
    // X = Y x (h x Y) is the part of the hint perpendicular to Y, and Z = h x Y completes the
    // right-handed frame.
    const Vector3 Z = h.cross(Y).getNormalized();
    const Vector3 X = Y.cross(Z).getNormalized();
    return frameToQuaternion(X, Y.getNormalized(), Z);
}

namespace
{
// This is shared by Axis_Zy_toQuaternion and RotationMatrix::setAxis_Zy, so both build the same
// frame. X = h x Z, and Y = Z x X is the hint's part perpendicular to Z.
void frameZy(const Vector3& Z, const Vector3& y, Vector3& X, Vector3& Y, Vector3& Zn)
{
    const Vector3 h = usableHint(Z, y);
    X = h.cross(Z).getNormalized();
    Y = Z.cross(X).getNormalized();
    Zn = Z.getNormalized();
}
} // namespace

Quaternion Axis_Zy_toQuaternion(const Vector3& Z, const Vector3& y)
{
    if (isZero(Z))
    {
        return Quaternion();
    }
    Vector3 X;
    Vector3 Y;
    Vector3 Zn;
    frameZy(Z, y, X, Y, Zn);
    return frameToQuaternion(X, Y, Zn);
}

void Axis_Zy_toQuaternion(const Vector3& Z, const Vector3& y, Quaternion& out)
{
    out = Axis_Zy_toQuaternion(Z, y);
}

Quaternion Axis_Zx_toQuaternion(const Vector3& Z, const Vector3& x)
{
    if (isZero(Z))
    {
        return Quaternion();
    }
    const Vector3 h = usableHint(Z, x);
    // X = (Z x h) x Z is the hint's part perpendicular to Z.
    const Vector3 Y = Z.cross(h).getNormalized();
    const Vector3 X = Y.cross(Z).getNormalized();
    return frameToQuaternion(X, Y, Z.getNormalized());
}

void Axis_Zx_toQuaternion(const Vector3& Z, const Vector3& x, Quaternion& out)
{
    out = Axis_Zx_toQuaternion(Z, x);
}

Quaternion Axis_Yz_toQuaternion(const Vector3& Y, const Vector3& z)
{
    if (isZero(Y))
    {
        return Quaternion();
    }
    const Vector3 h = usableHint(Y, z);
    // Z = X x Y with X = Y x h works out to the hint's part perpendicular to Y.
    const Vector3 X = Y.cross(h).getNormalized();
    const Vector3 Z = X.cross(Y).getNormalized();
    return frameToQuaternion(X, Y.getNormalized(), Z);
}

Quaternion Axis_Xz_toQuaternion(const Vector3& X, const Vector3& z)
{
    if (isZero(X))
    {
        return Quaternion();
    }
    const Vector3 h = usableHint(X, z);
    // Z = X x (h x X) is the hint's part perpendicular to X.
    const Vector3 Y = h.cross(X).getNormalized();
    const Vector3 Z = X.cross(Y).getNormalized();
    return frameToQuaternion(X.getNormalized(), Y, Z);
}

// Defined here, beside the frame it shares with Axis_Zy_toQuaternion.
void RotationMatrix::setAxis_Zy(const Vector3& Z, const Vector3& y)
{
    if (isZero(Z))
    {
        *this = makeIdentity();
        return;
    }
    Vector3 X;
    Vector3 Y;
    Vector3 Zn;
    frameZy(Z, y, X, Y, Zn);
    // This is the same frame as Axis_Zy_toQuaternion, kept as matrix columns with no conversion to
    // a quaternion.
    setColumns(X, Y, Zn);
}

// ---- angles between vectors ----

namespace
{
bool countsAsUnit(const Vector3& v)
{
    // An exact zero counts as unit, so its dot product is 0 and acos gives pi/2.
    return isZero(v) || std::fabs(v.squaredLength() - 1.0f) <= 1.999989e-5f;
}
} // namespace

float angle(const Vector3& a, const Vector3& b)
{
    float d;
    if (countsAsUnit(a) && countsAsUnit(b))
    {
        d = a.dot(b);
    }
    else
    {
        d = a.getNormalized().dot(b.getNormalized());
    }
    // A dot product that rounds past ±1 returns 0 or pi directly instead of NaN from acos.
    if (d >= 1.0f)
    {
        return 0.0f;
    }
    if (d <= -1.0f)
    {
        return kPi;
    }
    return std::acos(d);
}

float angle(const Vector3& a, const Vector3& b, const Vector3& axis)
{
    // Only the sign of (a x b) . axis matters, which scaling the axis does not change.
    const float unsignedAngle = angle(a, b);
    // The sign comes from the triple product, so it needs no unit axis.
    return a.cross(b).dot(axis) < 0.0f ? -unsignedAngle : unsignedAngle;
}

void findNearestUnitAxis(Vector3& out, const Vector3& v)
{
    const Vector3 axes[6] = {Vector3(1.0f, 0.0f, 0.0f),    Vector3(0.0f, 1.0f, 0.0f),
                             Vector3(0.0f, 0.0f, 1.0f),    Vector3(-1.0f, -0.0f, -0.0f),
                             Vector3(-0.0f, -1.0f, -0.0f), Vector3(-0.0f, -0.0f, -1.0f)};
    int best = 0;
    float bestAngle = angle(v, axes[0]);
    // The strict < keeps the earlier axis on ties: v = (1, 1, 0) is equally far from +X and +Y and
    // gives +X.
    for (int i = 1; i < 6; ++i)
    {
        const float a = angle(v, axes[i]);
        if (a < bestAngle)
        {
            bestAngle = a;
            best = i;
        }
    }
    out = axes[best];
}

} // namespace mvl
