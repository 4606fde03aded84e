// Attribute descriptors: the shared interface of every serialisable member, and the typed base
// that gives each access kind its accessor pair.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/debug/mvlAssert.h"
#include "mvlCore/system/inspection/mvlRTTI.h"

#include <cstdint>
#include <typeinfo>

namespace mvl
{

class BinaryStream;
class DataItem;
class XMLStream;

/// One serialisable member of a reflected class. Descriptors are made inside a class's
/// addAttributes() and copied into its record, which owns the copy. Immutable once registered,
/// so any number of threads may pack and unpack with them, each with its own stream.
class MVL_API AbstractAttribute
{
public:
    /// How the accessors see the member.
    enum AccessKind : int32_t
    {
        Value = 0,         ///< T
        Pointer = 1,       ///< T*
        ConstPointer = 2,  ///< const T*
        ConstReference = 4 ///< const T&
    };

    /// `name` is normalised (spaces removed with the next letter raised, accents dropped, other
    /// non-alphanumeric characters turned to "_") and never freed.
    AbstractAttribute(int32_t accessKind, const char* name, const RTTI* owner);
    AbstractAttribute(const AbstractAttribute&) = default;
    AbstractAttribute& operator=(const AbstractAttribute&) = default;
    virtual ~AbstractAttribute();

    /// Record of the member's value type as the accessors see it.
    virtual RTTI* getAttributeRTTI() const = 0;
    /// Record of the class that owns the member.
    virtual const RTTI* getOwnerRTTI() const;
    /// Writes the member of `object` (an object of the owner class) to the stream.
    virtual void pack(BinaryStream& stream, const void* object) const = 0;
    /// Reads the member of `object` from the stream. Both passes of a read call it; damaged data
    /// is reported through the stream (BinaryStream::hasFailed).
    virtual void unpack(BinaryStream& stream, void* object) const = 0;
    /// Writes the member of `object` into `item`, the element named after the attribute.
    virtual void pack(XMLStream& stream, DataItem& item, const void* object) const = 0;
    /// Reads the member of `object` from `item`. Both passes of a read call it; damaged content
    /// is reported through the stream (XMLStream::hasFailed).
    virtual void unpack(XMLStream& stream, const DataItem& item, void* object) const = 0;

    const char* getName() const { return _name; }
    int32_t getAccessKind() const { return _accessKind; }
    /// True for a member read and written directly whose encoding holds no object or pointer:
    /// the first pass of a write, which only discovers objects, can pass it by.
    bool isFirstPassInert() const { return _firstPassInert; }
    /// True for a member read directly into the object in both passes of a binary read, with no
    /// setter: the reader can note where the first pass would store each pointer and store them
    /// itself, without reading the bytes a second time. A class derived from Attribute whose
    /// unpack does more than that sets it back to false.
    bool isReadInPlace() const { return _readInPlace; }
    /// True for a pointer member (or a container of pointers) that owns its targets: the owner
    /// deletes them, so a file may not give such a target a second owner.
    bool isOwning() const { return _owning; }
    void setOwning(bool owning) { _owning = owning; }
    /// True for a member read straight from the binary data by the reader itself (see below):
    /// the descriptor is of the very class that described the member so (a class derived from it
    /// may unpack otherwise).
    bool isPlainMember() const
    {
        return _plainDescriptor != nullptr && typeid(*this) == *_plainDescriptor;
    }
    /// Of a plain member: its byte offset in the owner object.
    uint32_t memberOffset() const { return _memberOffset; }
    /// Of a plain member whose binary encoding is its own bytes (an integer or a float): its size;
    /// else 0. The binary reader copies runs of such members without calling unpack.
    uint32_t rawMemberSize() const { return _rawSize; }
    /// Of a plain member that is a pointer to a reflected class: the record of that class (null
    /// when it is not registered); else null. The binary reader reads its pointer record without
    /// calling unpack.
    const RTTI* pointeeRecord() const
    {
        return _pointeeRecord != nullptr ? _pointeeRecord() : nullptr;
    }
    bool isPlainPointer() const { return _pointeeRecord != nullptr; }

protected:
    /// Type names for the accessor failure text ("unknown" when not registered).
    const char* valueTypeName() const;
    const char* ownerTypeName() const;
    /// Record of a descriptor class, named by its prefix: (seed ⊕ value type) ⊕ owner. Descriptor
    /// classes are never registered, so this is null unless a host registered one.
    const RTTI* descriptorRTTI(const char* seed) const;

    int32_t _accessKind;
    const char* _name;
    const RTTI* _owner;
    bool _firstPassInert = false;
    bool _readInPlace = false;
    bool _owning = false;
    const std::type_info* _plainDescriptor = nullptr;
    uint32_t _memberOffset = 0;
    uint32_t _rawSize = 0;
    RTTI* (*_pointeeRecord)() = nullptr;
};

namespace attributeDetail
{

/// Access kind of T and the type the accessors point or refer to.
template <typename T> struct Form
{
    static constexpr int32_t kind = AbstractAttribute::Value;
};
template <typename V> struct Form<V*>
{
    static constexpr int32_t kind = AbstractAttribute::Pointer;
    using Target = V;
};
template <typename V> struct Form<const V*>
{
    static constexpr int32_t kind = AbstractAttribute::ConstPointer;
    using Target = V;
};
template <typename V> struct Form<const V&>
{
    static constexpr int32_t kind = AbstractAttribute::ConstReference;
    using Target = V;
};

} // namespace attributeDetail

// clang-format off
#define MVL_ATTRIBUTE_NOT_IMPLEMENTED_TEXT                                                         \
    "Not implemented in AbstractAttributeT derived class, for the attribute %s of type %s from "   \
    "an object of type %s"
// clang-format on

/// The accessor pair of one access kind. The generic versions end the process: a descriptor
/// kind that does not provide an accessor must not be asked for it.
template <typename T, typename O, int32_t Kind = attributeDetail::Form<T>::kind>
class AttributeAccessorPair;

template <typename T, typename O>
class AttributeAccessorPair<T, O, AbstractAttribute::Value> : public AbstractAttribute
{
public:
    using AbstractAttribute::AbstractAttribute;
    virtual T getValue(const O&) const
    {
        MVL_EXIT(MVL_ATTRIBUTE_NOT_IMPLEMENTED_TEXT, _name, valueTypeName(), ownerTypeName());
    }
    virtual void setValue(O&, T) const
    {
        MVL_EXIT(MVL_ATTRIBUTE_NOT_IMPLEMENTED_TEXT, _name, valueTypeName(), ownerTypeName());
    }
};

template <typename V, typename O>
class AttributeAccessorPair<V*, O, AbstractAttribute::Pointer> : public AbstractAttribute
{
public:
    using AbstractAttribute::AbstractAttribute;
    virtual V* getPointer(const O*) const
    {
        MVL_EXIT(MVL_ATTRIBUTE_NOT_IMPLEMENTED_TEXT, _name, valueTypeName(), ownerTypeName());
    }
    virtual void setPointer(O*, V*) const
    {
        MVL_EXIT(MVL_ATTRIBUTE_NOT_IMPLEMENTED_TEXT, _name, valueTypeName(), ownerTypeName());
    }
};

template <typename V, typename O>
class AttributeAccessorPair<const V*, O, AbstractAttribute::ConstPointer> : public AbstractAttribute
{
public:
    using AbstractAttribute::AbstractAttribute;
    virtual const V* getConstPointer(const O&) const
    {
        MVL_EXIT(MVL_ATTRIBUTE_NOT_IMPLEMENTED_TEXT, _name, valueTypeName(), ownerTypeName());
    }
    virtual void setConstPointer(O&, const V*) const
    {
        MVL_EXIT(MVL_ATTRIBUTE_NOT_IMPLEMENTED_TEXT, _name, valueTypeName(), ownerTypeName());
    }
};

template <typename V, typename O>
class AttributeAccessorPair<const V&, O, AbstractAttribute::ConstReference>
    : public AbstractAttribute
{
public:
    using AbstractAttribute::AbstractAttribute;
    virtual const V& getConstReference(const O&) const
    {
        MVL_EXIT(MVL_ATTRIBUTE_NOT_IMPLEMENTED_TEXT, _name, valueTypeName(), ownerTypeName());
    }
    virtual void setConstReference(O&, const V&) const
    {
        MVL_EXIT(MVL_ATTRIBUTE_NOT_IMPLEMENTED_TEXT, _name, valueTypeName(), ownerTypeName());
    }
};

/// Typed base of the descriptor classes: T is the member's type as the accessors see it (V, V*,
/// const V* or const V&) and O the owner class.
template <typename T, typename O> class AbstractAttributeT : public AttributeAccessorPair<T, O>
{
public:
    /// The type whose record the descriptor counts a reference on while registered.
    using ValueType = T;
    using OwnerType = O;

    AbstractAttributeT(const char* name, const RTTI* owner)
        : AttributeAccessorPair<T, O>(attributeDetail::Form<T>::kind, name, owner)
    {
    }

    RTTI* getAttributeRTTI() const override { return RTTIAccessor<T>::getClassRTTI(); }
    /// Record of this descriptor class ("mvl::AbstractAttributeT<value,owner>"); never registered.
    virtual const RTTI* getRTTI() const
    {
        return this->descriptorRTTI("890b55dc-bc4a-4e63-8adb-32d645edd196");
    }
};

} // namespace mvl
