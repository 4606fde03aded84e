// Prints one hash per group of math results of the library, computed over fixed inputs. Run once
// as it is and once with the C library told to ignore the processor's fused multiply-add and AVX2
// (glibc.cpu.hwcaps), the two outputs must be equal: the library's results may not depend on the
// function variants the C library picks for the processor.
#include "mvlCore/math/geometry2/mvlBox2.h"
#include "mvlCore/math/types/mvlAxisAngle.h"
#include "mvlCore/math/types/mvlColor.h"
#include "mvlCore/math/types/mvlEulerAngles.h"
#include "mvlCore/math/types/mvlMatrix4.h"
#include "mvlCore/math/types/mvlNoise.h"
#include "mvlCore/math/types/mvlQuaternion.h"
#include "mvlCore/math/types/mvlRotationConversions.h"
#include "mvlCore/math/types/mvlTrigonometry.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

using namespace mvl;

namespace
{

/// FNV-1a over the bits of the floats it is given.
class Digest
{
public:
    void add(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof(bits));
        _hash = (_hash ^ bits) * 1099511628211ull;
    }
    void add(const Quaternion& q)
    {
        add(q.x);
        add(q.y);
        add(q.z);
        add(q.w);
    }
    void add(const Vector3& v)
    {
        add(v.x);
        add(v.y);
        add(v.z);
    }
    void print(const char* group) const
    {
        std::printf("%s %016llx\n", group, static_cast<unsigned long long>(_hash));
    }

private:
    uint64_t _hash = 1469598103934665603ull;
};

float fromBits(uint32_t bits)
{
    float v;
    std::memcpy(&v, &bits, sizeof(v));
    return v;
}

/// The angles every group walks: every float of [32, 128), where the C library's sine variants
/// round differently for a few inputs, every 97th float of [-1e4, 1e4] and some large angles.
template <class Visit> void forEachAngle(Visit visit)
{
    for (uint32_t bits = 0x42000000u; bits < 0x43000000u; ++bits)
        visit(fromBits(bits));
    for (uint32_t bits = 0; bits < 0x461C4000u; bits += 97)
    {
        visit(fromBits(bits));
        visit(-fromBits(bits));
    }
    for (float large : {1e6f, 8388608.0f, 3e7f, 1e20f, -3.4e38f})
        visit(large);
}

} // namespace

int main()
{
    Digest trigonometry;
    forEachAngle(
        [&](float a)
        {
            float s;
            float c;
            sineCosine(a, s, c);
            trigonometry.add(s);
            trigonometry.add(c);
        });
    trigonometry.print("sineCosine");

    Digest rotations;
    Digest conversions;
    int step = 0;
    forEachAngle(
        [&](float a)
        {
            Quaternion q;
            toQuaternion(q, 2.0f * a, static_cast<Axis::Value>(step % 3));
            rotations.add(q);
            if (++step % 61 != 0)
                return;
            // The heavier conversions on a sample: Euler angles both ways, axis-angle, matrices.
            const EulerAngles e(a * 1e-3f, a * 7e-4f - 0.5f, 0.3f - a * 2e-4f);
            Quaternion zyx;
            toQuaternionZYX(zyx, e);
            EulerAngles back;
            conversions.add(static_cast<float>(toEulerAnglesXYZ(back, zyx)));
            conversions.add(zyx);
            conversions.add(back[0]);
            conversions.add(back[1]);
            conversions.add(back[2]);
            AxisAngle axisAngle;
            toAxisAngle(axisAngle, zyx);
            conversions.add(axisAngle.axis);
            conversions.add(axisAngle.angle);
            RotationMatrix m;
            toRotationMatrix(m, AxisAngle(Vector3(1.0f, -2.0f, 0.5f), a));
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 3; ++k)
                    conversions.add(m(r, k));
            Quaternion slerped = Quaternion::slerp(q, zyx, 0.3f);
            slerped.multiplyAlphaQuat(zyx, 0.6f);
            conversions.add(slerped);
            conversions.add(Quaternion::angularDistance(q, zyx));
            conversions.add(angle(Vector3(a, 1.0f, -2.0f), Vector3(0.5f, a, 3.0f)));
            Matrix4 view;
            view.rotationAxis(Vector3(0.2f, a, -1.0f), a);
            Matrix4 projection;
            projection.perspective(30.0f + static_cast<float>(step % 120), 1.5f, 0.1f, 1000.0f);
            const Matrix4 product = view * projection;
            for (int r = 0; r < 4; ++r)
                for (int k = 0; k < 4; ++k)
                    conversions.add(product[r][k]);
            Box2 box;
            box.setRotation(a);
            conversions.add(box.getCos());
            conversions.add(box.getSin());
            float red;
            float green;
            float blue;
            changeColorHSL(0.8f, 0.3f, 0.1f, a * 1e-4f, 0.2f, -0.1f, red, green, blue);
            conversions.add(red);
            conversions.add(green);
            conversions.add(blue);
            conversions.add(sdnoise1(a * 0.01f));
        });
    rotations.print("toQuaternion");
    conversions.print("conversions");
    return 0;
}
