// The registration protocol of reflected classes: the statics every reflected class declares and
// the macros that define them.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/inspection/mvlRTTI.h"

#include <type_traits>

namespace mvl
{
namespace reflection
{

/// The class's record: `slot` when set, else the registered record of (typeID, typeName), which
/// is remembered in `slot` (null when the class is not registered).
MVL_API RTTI* getClassRTTI(RTTI*& slot, const char* typeID, const char* typeName);
/// Looks the record up or creates it (with the creator `makeCreator` returns), runs the
/// attribute declaration when `withAttributes`, and counts one reference. Returns the record.
MVL_API RTTI* createClassRTTI(RTTI*& slot, const char* typeID, const char* typeName,
                              IRTTICreator* (*makeCreator)(), void (*addAttributes)(),
                              bool withAttributes);
/// Runs the attribute declaration in removal mode when `withAttributes`, then releases one
/// reference; the record is destroyed and `slot` reset when none is left. Nothing when `slot`
/// is null.
MVL_API void destroyClassRTTI(RTTI*& slot, void (*addAttributes)(), bool withAttributes);

/// Creator factory of a class: none for abstract or not default-constructible classes.
template <typename T> IRTTICreator* (*creatorFactory())()
{
    if constexpr (std::is_abstract<T>::value || !std::is_default_constructible<T>::value)
        return nullptr;
    else
        return [] { return static_cast<IRTTICreator*>(new RTTICreatorT<T>()); };
}

} // namespace reflection
} // namespace mvl

/// Declares the registration statics of a reflected class, in its body. The class also declares
/// `static void addAttributes();` (the attribute table), and polymorphic classes add
/// MVL_DECLARE_RTTI_VIRTUAL.
#define MVL_DECLARE_RTTI()                                                                         \
public:                                                                                            \
    /** The class's record; null until the class is registered. */                                 \
    static ::mvl::RTTI* _rtti;                                                                     \
    /** The record, looked up by identifier and name when not yet known; null when unregistered.   \
     */                                                                                            \
    static ::mvl::RTTI* getClassRTTI();                                                            \
    /** Registers the class (or counts one more registration), with its attributes when asked. */  \
    static ::mvl::RTTI* createClassRTTI(bool withAttributes);                                      \
    /** Undoes one createClassRTTI; the record goes with the last one. */                          \
    static void destroyClassRTTI(bool withAttributes);

/// The virtual record query of polymorphic reflected classes.
#define MVL_DECLARE_RTTI_VIRTUAL()                                                                 \
    virtual ::mvl::RTTI* getRTTI() const                                                           \
    {                                                                                              \
        return getClassRTTI();                                                                     \
    }

/// Defines the registration statics of Class (in one source file), registered under the type
/// name and identifier text given, with `AddAttributes` (a static member function, or nullptr
/// for none) as its attribute declaration.
#define MVL_DEFINE_RTTI(Class, typeName, typeID, AddAttributes)                                    \
    ::mvl::RTTI* Class::_rtti = nullptr;                                                           \
    ::mvl::RTTI* Class::getClassRTTI()                                                             \
    {                                                                                              \
        return _rtti != nullptr ? _rtti                                                            \
                                : ::mvl::reflection::getClassRTTI(_rtti, typeID, typeName);        \
    }                                                                                              \
    ::mvl::RTTI* Class::createClassRTTI(bool withAttributes)                                       \
    {                                                                                              \
        return ::mvl::reflection::createClassRTTI(_rtti, typeID, typeName,                         \
                                                  ::mvl::reflection::creatorFactory<Class>(),      \
                                                  AddAttributes, withAttributes);                  \
    }                                                                                              \
    void Class::destroyClassRTTI(bool withAttributes)                                              \
    {                                                                                              \
        ::mvl::reflection::destroyClassRTTI(_rtti, AddAttributes, withAttributes);                 \
    }
