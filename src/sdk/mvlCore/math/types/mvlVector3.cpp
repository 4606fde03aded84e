// Out-of-line parts of Vector3: the shared null vector, axis projection and text form.
#include "mvlCore/math/types/mvlVector3.h"

#include "mvlCore/system/debug/mvlAssert.h"

namespace mvl
{

const Vector3& Vector3::getNullVector()
{
    // A function-local static, so it is built once on the first call and every caller gets the
    // same object.
    static const Vector3 nullVector(0.0f, 0.0f, 0.0f);
    return nullVector;
}

Vector2 Vector3::project(Axis::Value axis) const
{
    switch (axis)
    {
    case Axis::X:
        return Vector2(y, z);
    case Axis::Y:
        return Vector2(x, z);
    case Axis::Z:
        return Vector2(x, y);
    }
    // Reached only when axis is none of the three cases above.
    MVL_EXIT("Unknown axis given");
}

const char* toString(const Vector3& v, char* buffer, size_t size)
{
    // Returns a string literal, so buffer is left untouched.
    if (buffer == nullptr || size == 0)
    {
        return "";
    }
    // A count of zero or less from sprintfSafe counts as a failure, so the caller gets "" and not
    // the buffer.
    if (sprintfSafe(buffer, size, "(%f,%f,%f)", static_cast<double>(v.x), static_cast<double>(v.y),
                    static_cast<double>(v.z)) <= 0)
    {
        return "";
    }
    return buffer;
}

} // namespace mvl
