// Type traits shared by the object streams' encodings: reflected classes, math value types and
// values without objects.
#pragma once

#include "mvlCore/system/inspection/mvlRTTIAccessor.h"

#include <type_traits>
#include <utility>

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

/// Values whose encoding holds no object or pointer: writing them in a first pass (which writes
/// nothing) has no effect, so writers skip them there.
template <typename T> struct IsInert
{
    static constexpr bool value = std::is_arithmetic<T>::value ||
                                  std::is_same<T, MvlString>::value ||
                                  std::is_same<T, Uuid>::value || MathValue<T>::value;
};
template <typename T> struct IsInert<PODArray<T>> : IsInert<T>
{
};
template <typename T> struct IsInert<Array<T>> : IsInert<T>
{
};
template <typename K, typename V> struct IsInert<std::pair<K, V>>
{
    static constexpr bool value = IsInert<K>::value && IsInert<V>::value;
};
template <typename K, typename V> struct IsInert<MvlMap<K, V>> : IsInert<std::pair<K, V>>
{
};

/// Pointers, or containers whose elements are pointers: what an owning attribute may hold.
template <typename T> struct HoldsPointers : std::false_type
{
};
template <typename V> struct HoldsPointers<V*> : std::true_type
{
};
template <typename V> struct HoldsPointers<PODArray<V*>> : std::true_type
{
};
template <typename V> struct HoldsPointers<Array<V*>> : std::true_type
{
};

} // namespace streamDetail
} // namespace mvl
