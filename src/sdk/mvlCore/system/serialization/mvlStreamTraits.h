// Type traits shared by the object streams' encodings: reflected classes and math value types.
#pragma once

#include "mvlCore/system/inspection/mvlRTTIAccessor.h"

#include <type_traits>

namespace mvl
{
namespace streamDetail
{

/// True for reflected classes (those with a static getClassRTTI).
template <typename T, typename = void> struct IsReflected : std::false_type
{
};
template <typename T>
struct IsReflected<T, std::void_t<decltype(T::getClassRTTI())>> : std::true_type
{
};

/// The math value types: their floats are stored contiguously from x.
template <typename T> struct MathValue
{
    static constexpr bool value = false;
};
template <> struct MathValue<Vector2>
{
    static constexpr bool value = true;
    static constexpr unsigned int floats = 2;
    static constexpr BuiltinType type = BuiltinType::Vector2;
};
template <> struct MathValue<Vector3>
{
    static constexpr bool value = true;
    static constexpr unsigned int floats = 3;
    static constexpr BuiltinType type = BuiltinType::Vector3;
};
template <> struct MathValue<Vector4>
{
    static constexpr bool value = true;
    static constexpr unsigned int floats = 4;
    static constexpr BuiltinType type = BuiltinType::Vector4;
};
template <> struct MathValue<Quaternion>
{
    static constexpr bool value = true;
    static constexpr unsigned int floats = 4;
    static constexpr BuiltinType type = BuiltinType::Quaternion;
};

} // namespace streamDetail
} // namespace mvl
