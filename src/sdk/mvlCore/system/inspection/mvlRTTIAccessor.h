// RTTIAccessor<T>: the record of any type that occurs as an attribute value: reflected classes,
// built-in value types and types composed from them (pointers, references, containers, pairs).
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/debug/mvlAssert.h"

#include <cstdint>
#include <type_traits>
#include <utility>

namespace mvl
{

class RTTI;
class IRTTICreator;
class Uuid;
class MvlString;
struct Vector2;
struct Vector3;
struct Vector4;
struct Quaternion;
struct RotationMatrix;
template <typename T> class PODArray;
template <typename T> class Array;
template <typename K, typename V> class MvlMap;

/// Record access of type T. The primary template serves reflected classes (those with a static
/// getClassRTTI) and forwards to their own statics; counted references go through
/// T::createClassRTTI(false) / T::destroyClassRTTI(false).
template <typename T, typename Enable = void> struct RTTIAccessor
{
    static RTTI* getClassRTTI() { return T::getClassRTTI(); }
    static RTTI* createClassRTTI() { return T::createClassRTTI(false); }
    static void destroyClassRTTI() { T::destroyClassRTTI(false); }
};

// ---- built-in value types ----

/// The built-in value types, in registration order.
enum class BuiltinType : int
{
    Bool,
    Short,
    UnsignedShort,
    Int,
    UnsignedInt,
    Long,
    UnsignedLong,
    Float,
    Double,
    String,
    Char,
    UnsignedChar,
    Uuid,
    Vector2,
    Vector3,
    Vector4,
    Quaternion,
    RotationMatrix,
    Count
};

/// The library's slot for a built-in type's record (null outside initCore / finishCore). One
/// slot per type for the whole process, whichever module asks.
MVL_API RTTI*& builtinRTTISlot(BuiltinType type);

/// Built-in records exist from createRTTIs to destroyRTTIs; counting references on them does
/// nothing.
template <BuiltinType B> struct BuiltinRTTIAccessor
{
    static RTTI* getClassRTTI() { return builtinRTTISlot(B); }
    static RTTI* createClassRTTI() { return builtinRTTISlot(B); }
    static void destroyClassRTTI() {}
    static void setRTTI(RTTI* record) { builtinRTTISlot(B) = record; }
    static void unsetRTTI() { builtinRTTISlot(B) = nullptr; }
};

// clang-format off
template <> struct RTTIAccessor<bool>           : BuiltinRTTIAccessor<BuiltinType::Bool> {};
template <> struct RTTIAccessor<short>          : BuiltinRTTIAccessor<BuiltinType::Short> {};
template <> struct RTTIAccessor<unsigned short> : BuiltinRTTIAccessor<BuiltinType::UnsignedShort> {};
template <> struct RTTIAccessor<int>            : BuiltinRTTIAccessor<BuiltinType::Int> {};
template <> struct RTTIAccessor<unsigned int>   : BuiltinRTTIAccessor<BuiltinType::UnsignedInt> {};
template <> struct RTTIAccessor<long>           : BuiltinRTTIAccessor<BuiltinType::Long> {};
template <> struct RTTIAccessor<unsigned long>  : BuiltinRTTIAccessor<BuiltinType::UnsignedLong> {};
template <> struct RTTIAccessor<float>          : BuiltinRTTIAccessor<BuiltinType::Float> {};
template <> struct RTTIAccessor<double>         : BuiltinRTTIAccessor<BuiltinType::Double> {};
template <> struct RTTIAccessor<MvlString>      : BuiltinRTTIAccessor<BuiltinType::String> {};
template <> struct RTTIAccessor<char>           : BuiltinRTTIAccessor<BuiltinType::Char> {};
template <> struct RTTIAccessor<unsigned char>  : BuiltinRTTIAccessor<BuiltinType::UnsignedChar> {};
template <> struct RTTIAccessor<Uuid>           : BuiltinRTTIAccessor<BuiltinType::Uuid> {};
template <> struct RTTIAccessor<Vector2>        : BuiltinRTTIAccessor<BuiltinType::Vector2> {};
template <> struct RTTIAccessor<Vector3>        : BuiltinRTTIAccessor<BuiltinType::Vector3> {};
template <> struct RTTIAccessor<Vector4>        : BuiltinRTTIAccessor<BuiltinType::Vector4> {};
template <> struct RTTIAccessor<Quaternion>     : BuiltinRTTIAccessor<BuiltinType::Quaternion> {};
template <> struct RTTIAccessor<RotationMatrix> : BuiltinRTTIAccessor<BuiltinType::RotationMatrix> {};
// clang-format on

// ---- composed types ----

namespace rttiDetail
{

using NameBuffer = char[1024];

/// How a composed type is named and identified; given by each composition below.
struct CompositionInfo
{
    const char* seed;   ///< identifier text combined with the parts' identifiers
    int partCount;      ///< 1 or 2
    bool addsBaseClass; ///< pointer and reference types derive from their part
    void (*formatName)(NameBuffer& name, const char* part0, const char* part1);
};

/// Non-template core of the composed accessors. Everything lives in the registry itself (no
/// per-module static pointer), so that the library and a host that both use Array<int> share one
/// record and one count, and nothing dangles after finishCore.
MVL_API RTTI* findComposedRTTI(const CompositionInfo& info, const RTTI* part0, const RTTI* part1);
/// Creates the record (count 0) unless it exists; tells whether it did.
MVL_API RTTI* createComposedRTTI(const CompositionInfo& info, const RTTI* part0, const RTTI* part1,
                                 IRTTICreator* (*makeCreator)(), bool& created);
/// Deletes a record whose count reached 0.
MVL_API void destroyComposedRTTI(RTTI* record);
MVL_API int32_t& recordCount(RTTI* record);

template <typename T> IRTTICreator* makeCreator();
template <typename T> void addBase(RTTI* record);
template <typename T> void removeBase(RTTI* record);

template <typename Composition> struct ComposedRTTIAccessor
{
    using Part0 = typename Composition::Part0;
    using Part1 = typename Composition::Part1;
    static constexpr bool kTwoParts = !std::is_same<Part1, void>::value;

    static RTTI* getClassRTTI()
    {
        const RTTI* part1 = nullptr;
        if constexpr (kTwoParts)
            part1 = RTTIAccessor<Part1>::getClassRTTI();
        return findComposedRTTI(Composition::info(), RTTIAccessor<Part0>::getClassRTTI(), part1);
    }

    static RTTI* createClassRTTI()
    {
        RTTI* record = getClassRTTI();
        if (record == nullptr)
        {
            // A new record holds one reference on each part for its whole life.
            const RTTI* part0 = RTTIAccessor<Part0>::createClassRTTI();
            const RTTI* part1 = nullptr;
            if constexpr (kTwoParts)
                part1 = RTTIAccessor<Part1>::createClassRTTI();
            bool created = false;
            record = createComposedRTTI(Composition::info(), part0, part1, Composition::makeCreator,
                                        created);
            if (created && Composition::info().addsBaseClass)
                addBase<Part0>(record);
            if (!created)
                releaseParts();
        }
        ++recordCount(record);
        return record;
    }

    static void destroyClassRTTI()
    {
        RTTI* record = getClassRTTI();
        if (record == nullptr || --recordCount(record) > 0)
            return;
        if (Composition::info().addsBaseClass)
            removeBase<Part0>(record);
        destroyComposedRTTI(record);
        releaseParts();
    }

private:
    static void releaseParts()
    {
        RTTIAccessor<Part0>::destroyClassRTTI();
        if constexpr (kTwoParts)
            RTTIAccessor<Part1>::destroyClassRTTI();
    }
};

MVL_API void formatPointerName(NameBuffer& name, const char* part0, const char* part1);
MVL_API void formatConstPointerName(NameBuffer& name, const char* part0, const char* part1);
MVL_API void formatConstReferenceName(NameBuffer& name, const char* part0, const char* part1);
MVL_API void formatArrayName(NameBuffer& name, const char* part0, const char* part1);
MVL_API void formatPODArrayName(NameBuffer& name, const char* part0, const char* part1);
MVL_API void formatMapName(NameBuffer& name, const char* part0, const char* part1);
MVL_API void formatPairName(NameBuffer& name, const char* part0, const char* part1);
MVL_API void formatSmartPointerName(NameBuffer& name, const char* part0, const char* part1);

/// One composition: its parts, its naming and identifier rule, and what instantiates it.
template <typename P0, typename P1, const CompositionInfo& Info, typename Made> struct Composition
{
    using Part0 = P0;
    using Part1 = P1;
    static const CompositionInfo& info() { return Info; }
    static IRTTICreator* makeCreator()
    {
        if constexpr (std::is_same<Made, void>::value)
            return nullptr;
        else
            return rttiDetail::makeCreator<Made>();
    }
};

// clang-format off
inline constexpr CompositionInfo kPointerInfo       {"ee83e2b7-4c36-4965-9b02-5146e3ea72d0", 1, true,  formatPointerName};
inline constexpr CompositionInfo kConstPointerInfo  {"6af6f9e5-292f-41ec-956c-a5eed421d056", 1, true,  formatConstPointerName};
inline constexpr CompositionInfo kConstReferenceInfo{"7f18b132-84e3-4284-a123-2be7989e0848", 1, true,  formatConstReferenceName};
inline constexpr CompositionInfo kArrayInfo         {"f7ef84a0-6994-497f-9b90-4d37d2ef7670", 1, false, formatArrayName};
inline constexpr CompositionInfo kPODArrayInfo      {"d82fbb17-65dd-4579-a031-d68f04d44b5c", 1, false, formatPODArrayName};
inline constexpr CompositionInfo kMapInfo           {"812c7245-c0cf-4918-9bbe-a257b553e850", 2, false, formatMapName};
inline constexpr CompositionInfo kSmartPointerInfo{"fa5e1ceb-a5b7-4ece-a7ac-1cb993c84838", 1, false, formatSmartPointerName};
inline constexpr CompositionInfo kPairInfo          {"ac77798c-5da6-401b-9e87-ffe02cfe183a", 2, false, formatPairName};
// clang-format on

} // namespace rttiDetail

// clang-format off
template <typename T> struct RTTIAccessor<T*> : rttiDetail::ComposedRTTIAccessor<
    rttiDetail::Composition<T, void, rttiDetail::kPointerInfo, void>> {};
template <typename T> struct RTTIAccessor<const T*> : rttiDetail::ComposedRTTIAccessor<
    rttiDetail::Composition<T, void, rttiDetail::kConstPointerInfo, void>> {};
template <typename T> struct RTTIAccessor<const T&> : rttiDetail::ComposedRTTIAccessor<
    rttiDetail::Composition<T, void, rttiDetail::kConstReferenceInfo, void>> {};
template <typename T> struct RTTIAccessor<Array<T>> : rttiDetail::ComposedRTTIAccessor<
    rttiDetail::Composition<T, void, rttiDetail::kArrayInfo, Array<T>>> {};
template <typename T> struct RTTIAccessor<PODArray<T>> : rttiDetail::ComposedRTTIAccessor<
    rttiDetail::Composition<T, void, rttiDetail::kPODArrayInfo, PODArray<T>>> {};
template <typename K, typename V> struct RTTIAccessor<MvlMap<K, V>> : rttiDetail::ComposedRTTIAccessor<
    rttiDetail::Composition<K, V, rttiDetail::kMapInfo, MvlMap<K, V>>> {};
template <typename K, typename V> struct RTTIAccessor<std::pair<K, V>> : rttiDetail::ComposedRTTIAccessor<
    rttiDetail::Composition<K, V, rttiDetail::kPairInfo, std::pair<K, V>>> {};
// clang-format on

} // namespace mvl
