// The three attribute descriptor families (a member, a getter/setter pair, an indexed
// getter/setter pair) and AttributeTable, the short form in which classes declare them.
#pragma once

#include "mvlCore/system/inspection/mvlAbstractAttributeT.h"
#include "mvlCore/system/serialization/mvlBinaryStream.h"
#include "mvlCore/system/serialization/mvlXMLStream.h"

#include <cstddef>
#include <type_traits>
#include <utility>

namespace mvl
{

namespace attributeDetail
{

// Descriptor class identifiers: seed ⊕ value type ⊕ owner, looked up only (never registered).
inline constexpr const char kAttributeSeed[] = "2d7c0267-4f4d-428f-ac62-d29fd4af04e5";
inline constexpr const char kAccessorsAttributeSeed[] = "b22c090f-7457-4212-8553-0b88e7a70285";
inline constexpr const char kContainerAccessorsAttributeSeed[] =
    "34d83975-ea9f-47f6-811a-0fb0d7025e07";

/// The accessor pair of a member, per access kind.
template <typename T, typename O, int32_t Kind = Form<T>::kind> class MemberAccess;

template <typename T, typename O>
class MemberAccess<T, O, AbstractAttribute::Value> : public AbstractAttributeT<T, O>
{
public:
    using Member = T O::*;
    MemberAccess(const char* name, const RTTI* owner, Member member)
        : AbstractAttributeT<T, O>(name, owner), _member(member)
    {
    }
    T getValue(const O& object) const override { return object.*_member; }
    void setValue(O& object, T value) const override { object.*_member = value; }

protected:
    Member _member;
};

template <typename V, typename O>
class MemberAccess<V*, O, AbstractAttribute::Pointer> : public AbstractAttributeT<V*, O>
{
public:
    using Member = V* O::*;
    MemberAccess(const char* name, const RTTI* owner, Member member)
        : AbstractAttributeT<V*, O>(name, owner), _member(member)
    {
    }
    V* getPointer(const O* object) const override { return object->*_member; }
    void setPointer(O* object, V* value) const override { object->*_member = value; }

protected:
    Member _member;
};

template <typename V, typename O>
class MemberAccess<const V*, O, AbstractAttribute::ConstPointer>
    : public AbstractAttributeT<const V*, O>
{
public:
    using Member = const V* O::*;
    MemberAccess(const char* name, const RTTI* owner, Member member)
        : AbstractAttributeT<const V*, O>(name, owner), _member(member)
    {
    }
    const V* getConstPointer(const O& object) const override { return object.*_member; }
    void setConstPointer(O& object, const V* value) const override { object.*_member = value; }

protected:
    Member _member;
};

/// Calls of a getter/setter pair, plain or taking a fixed index first.
template <typename T, typename O, bool Indexed> struct MethodCalls;

template <typename T, typename O> struct MethodCalls<T, O, false>
{
    using Getter = T (O::*)() const;
    using Setter = void (O::*)(T);
    Getter _getter;
    Setter _setter;
    T get(const O& object) const { return (object.*_getter)(); }
    void set(O& object, T value) const { (object.*_setter)(value); }
};

template <typename T, typename O> struct MethodCalls<T, O, true>
{
    using Getter = T (O::*)(unsigned int) const;
    using Setter = void (O::*)(unsigned int, T);
    Getter _getter;
    Setter _setter;
    unsigned int _index;
    T get(const O& object) const { return (object.*_getter)(_index); }
    void set(O& object, T value) const { (object.*_setter)(_index, value); }
};

/// The accessor pair of a getter/setter descriptor, per access kind.
template <typename T, typename O, bool Indexed, int32_t Kind = Form<T>::kind> class MethodAccess;

template <typename T, typename O, bool Indexed>
class MethodAccess<T, O, Indexed, AbstractAttribute::Value> : public AbstractAttributeT<T, O>
{
public:
    MethodAccess(const char* name, const RTTI* owner, MethodCalls<T, O, Indexed> calls)
        : AbstractAttributeT<T, O>(name, owner), _calls(calls)
    {
    }
    T getValue(const O& object) const override { return _calls.get(object); }
    void setValue(O& object, T value) const override { _calls.set(object, value); }

protected:
    MethodCalls<T, O, Indexed> _calls;
};

template <typename V, typename O, bool Indexed>
class MethodAccess<V*, O, Indexed, AbstractAttribute::Pointer> : public AbstractAttributeT<V*, O>
{
public:
    MethodAccess(const char* name, const RTTI* owner, MethodCalls<V*, O, Indexed> calls)
        : AbstractAttributeT<V*, O>(name, owner), _calls(calls)
    {
    }
    V* getPointer(const O* object) const override { return _calls.get(*object); }
    void setPointer(O* object, V* value) const override { _calls.set(*object, value); }

protected:
    MethodCalls<V*, O, Indexed> _calls;
};

template <typename V, typename O, bool Indexed>
class MethodAccess<const V*, O, Indexed, AbstractAttribute::ConstPointer>
    : public AbstractAttributeT<const V*, O>
{
public:
    MethodAccess(const char* name, const RTTI* owner, MethodCalls<const V*, O, Indexed> calls)
        : AbstractAttributeT<const V*, O>(name, owner), _calls(calls)
    {
    }
    const V* getConstPointer(const O& object) const override { return _calls.get(object); }
    void setConstPointer(O& object, const V* value) const override { _calls.set(object, value); }

protected:
    MethodCalls<const V*, O, Indexed> _calls;
};

template <typename V, typename O, bool Indexed>
class MethodAccess<const V&, O, Indexed, AbstractAttribute::ConstReference>
    : public AbstractAttributeT<const V&, O>
{
public:
    MethodAccess(const char* name, const RTTI* owner, MethodCalls<const V&, O, Indexed> calls)
        : AbstractAttributeT<const V&, O>(name, owner), _calls(calls)
    {
    }
    const V& getConstReference(const O& object) const override { return _calls.get(object); }
    void setConstReference(O& object, const V& value) const override { _calls.set(object, value); }
    /// Forwards to setConstReference (the indexed form's extra slot).
    virtual void setReference(O& object, V& value) const { setConstReference(object, value); }

protected:
    MethodCalls<const V&, O, Indexed> _calls;
};

/// True when B is a non-virtual base of D (a pointer to B converts back to D statically).
template <typename B, typename D, typename = void> struct IsNonVirtualBase : std::false_type
{
};
template <typename B, typename D>
struct IsNonVirtualBase<B, D, std::void_t<decltype(static_cast<D*>(std::declval<B*>()))>>
    : std::true_type
{
};

/// Byte offset of the non-virtual base B within D: a fixed displacement, computed on storage
/// where no D lives (an upcast of a non-virtual base reads nothing from the object, but the
/// sanitizer's type check would look for one).
template <typename B, typename D>
__attribute__((no_sanitize("undefined"))) std::ptrdiff_t baseOffset()
{
    alignas(D) static unsigned char storage[sizeof(D)];
    D* object = reinterpret_cast<D*>(storage);
    return reinterpret_cast<unsigned char*>(static_cast<B*>(object)) - storage;
}

/// True for X* and const X* of a reflected class (not a math value): a pointer record.
template <typename T> struct IsObjectPointer : std::false_type
{
};
template <typename V>
struct IsObjectPointer<V*>
    : std::bool_constant<streamDetail::IsReflected<std::remove_cv_t<V>>::value &&
                         !streamDetail::MathValue<std::remove_cv_t<V>>::value>
{
};

/// Storage the size of an O where no O lives, for the offsets below.
template <typename O> struct LayoutProbe
{
    alignas(O) static inline unsigned char storage[sizeof(O)];
};

/// Byte offset of a data member within O, computed on storage where no O lives (as baseOffset).
template <typename T, typename O>
__attribute__((no_sanitize("undefined"))) std::ptrdiff_t memberOffset(T O::*member)
{
    unsigned char* storage = LayoutProbe<O>::storage;
    O* object = reinterpret_cast<O*>(storage);
    return reinterpret_cast<unsigned char*>(&(object->*member)) - storage;
}

template <typename V> void destroyTemporary(void* value)
{
    delete static_cast<V*>(value);
}

/// The encodings of one stream as MethodStreaming uses them: a binary value stands
/// alone, an XML value lives in the element of its attribute.
struct BinaryIO
{
    BinaryStream& stream;
    template <typename V> void write(const V& value) { BinaryCodec<V>::write(stream, value); }
    template <typename V> bool read(V& value) { return BinaryCodec<V>::read(stream, value); }
};

struct XMLIO
{
    XMLStream& stream;
    DataItem* out;
    const DataItem* in;
    template <typename V> void write(const V& value) { XMLCodec<V>::write(stream, *out, value); }
    template <typename V> bool read(V& value) { return XMLCodec<V>::read(stream, *in, value); }
};

/// pack/unpack of a getter/setter descriptor, for either stream. Small values are read into a
/// copy of the current value and set once, in the second pass; pointers are set once, in the
/// second pass; values behind const references are read into a temporary that the stream keeps
/// between the passes, then handed to the setter (which copies it) and deleted.
template <typename T, typename O, typename Access> struct MethodStreaming
{
    template <typename IO> static void pack(const Access& access, IO io, const O& object)
    {
        if constexpr (Form<T>::kind == AbstractAttribute::ConstReference)
            io.template write<typename Form<T>::Target>(access.get(object));
        else
            io.template write<T>(access.get(object));
    }

    template <typename IO> static void unpack(const Access& access, IO io, O& object)
    {
        auto& stream = io.stream;
        constexpr int32_t kind = Form<T>::kind;
        if constexpr (kind == AbstractAttribute::Value)
        {
            T local = access.get(object);
            if (io.template read<T>(local) && !stream._firstPass)
                access.set(object, local);
        }
        else if constexpr (kind == AbstractAttribute::ConstReference)
        {
            using V = typename Form<T>::Target;
            if (stream._firstPass)
            {
                V* temporary = new V();
                stream.pushTemporary(temporary, destroyTemporary<V>);
                stream.beginTemporary();
                io.template read<V>(*temporary);
                stream.endTemporary();
                return;
            }
            V* temporary = static_cast<V*>(stream.popTemporary(destroyTemporary<V>));
            if (temporary == nullptr)
                return;
            stream.beginTemporary();
            bool ok = io.template read<V>(*temporary);
            stream.endTemporary();
            if (ok)
                access.set(object, *temporary);
            delete temporary;
        }
        else
        {
            T local = nullptr;
            if (io.template read<T>(local) && !stream._firstPass)
                access.set(object, local);
        }
    }
};

/// The stream overrides shared by the two getter/setter descriptor families.
template <typename T, typename O, bool Indexed>
class MethodAttribute : public MethodAccess<T, O, Indexed>
{
    using Calls = MethodCalls<T, O, Indexed>;
    using Streaming = MethodStreaming<T, O, Calls>;

public:
    using MethodAccess<T, O, Indexed>::MethodAccess;

    void pack(BinaryStream& stream, const void* object) const override
    {
        Streaming::pack(this->_calls, BinaryIO{stream}, *static_cast<const O*>(object));
    }
    void unpack(BinaryStream& stream, void* object) const override
    {
        Streaming::unpack(this->_calls, BinaryIO{stream}, *static_cast<O*>(object));
    }
    void pack(XMLStream& stream, DataItem& item, const void* object) const override
    {
        Streaming::pack(this->_calls, XMLIO{stream, &item, nullptr},
                        *static_cast<const O*>(object));
    }
    void unpack(XMLStream& stream, const DataItem& item, void* object) const override
    {
        Streaming::unpack(this->_calls, XMLIO{stream, nullptr, &item}, *static_cast<O*>(object));
    }
};

} // namespace attributeDetail

/// A member read and written directly. T is the member's type (V, V* or const V*).
template <typename T, typename O> class Attribute : public attributeDetail::MemberAccess<T, O>
{
public:
    using Member = T O::*;
    Attribute(const char* name, const RTTI* owner, Member member)
        : attributeDetail::MemberAccess<T, O>(name, owner, member)
    {
        this->_firstPassInert = streamDetail::IsInert<T>::value;
        this->_readInPlace = true;
        // What the binary reader may read without calling unpack.
        if constexpr (binaryDetail::kRawScalar<T>)
        {
            this->_plainDescriptor = &typeid(Attribute);
            this->_memberOffset = static_cast<uint32_t>(attributeDetail::memberOffset(member));
            this->_rawSize = sizeof(T);
        }
        else if constexpr (attributeDetail::IsObjectPointer<T>::value)
        {
            this->_plainDescriptor = &typeid(Attribute);
            this->_memberOffset = static_cast<uint32_t>(attributeDetail::memberOffset(member));
            this->_pointeeRecord =
                &RTTIAccessor<std::remove_cv_t<std::remove_pointer_t<T>>>::getClassRTTI;
        }
    }

    /// Values are read straight into the member in both passes (containers are sized in the
    /// first); pointers are stored in the second pass, once the objects they name exist (the
    /// binary reader is given the member itself: it stores nothing there in the first pass).
    void pack(BinaryStream& stream, const void* object) const override
    {
        BinaryCodec<T>::write(stream, static_cast<const O*>(object)->*this->_member);
    }
    void unpack(BinaryStream& stream, void* object) const override
    {
        BinaryCodec<T>::read(stream, static_cast<O*>(object)->*this->_member);
    }
    void pack(XMLStream& stream, DataItem& item, const void* object) const override
    {
        XMLCodec<T>::write(stream, item, static_cast<const O*>(object)->*this->_member);
    }
    void unpack(XMLStream& stream, const DataItem& item, void* object) const override
    {
        O& owner = *static_cast<O*>(object);
        if constexpr (attributeDetail::Form<T>::kind == AbstractAttribute::Value)
        {
            XMLCodec<T>::read(stream, item, owner.*this->_member);
        }
        else
        {
            T local = nullptr;
            if (XMLCodec<T>::read(stream, item, local) && !stream._firstPass)
                owner.*this->_member = local;
        }
    }
    const RTTI* getRTTI() const override
    {
        return this->descriptorRTTI(attributeDetail::kAttributeSeed);
    }
};

/// A member behind a getter `T (O::*)() const` and a setter `void (O::*)(T)`.
template <typename T, typename O>
class AccessorsAttribute : public attributeDetail::MethodAttribute<T, O, false>
{
    using Calls = attributeDetail::MethodCalls<T, O, false>;

public:
    AccessorsAttribute(const char* name, const RTTI* owner, typename Calls::Getter getter,
                       typename Calls::Setter setter)
        : attributeDetail::MethodAttribute<T, O, false>(name, owner, Calls{getter, setter})
    {
    }
    const RTTI* getRTTI() const override
    {
        return this->descriptorRTTI(attributeDetail::kAccessorsAttributeSeed);
    }
};

/// A member behind a getter `T (O::*)(unsigned int) const` and a setter
/// `void (O::*)(unsigned int, T)` called with a fixed index, so that one pair serves several
/// named attributes.
template <typename T, typename O>
class ContainerAccessorsAttribute : public attributeDetail::MethodAttribute<T, O, true>
{
    using Calls = attributeDetail::MethodCalls<T, O, true>;

public:
    ContainerAccessorsAttribute(const char* name, const RTTI* owner, typename Calls::Getter getter,
                                typename Calls::Setter setter, unsigned int index)
        : attributeDetail::MethodAttribute<T, O, true>(name, owner, Calls{getter, setter, index})
    {
    }
    const RTTI* getRTTI() const override
    {
        return this->descriptorRTTI(attributeDetail::kContainerAccessorsAttributeSeed);
    }
};

/// Declares the attributes of class O, one line per attribute in file order, in its
/// addAttributes(). The same declaration removes them again while the record is in removal
/// mode, so it must not depend on any state:
///
///     AttributeTable<Node>()
///         .member   ("name",   &Node::_name)
///         .accessors("weight", &Node::getWeight, &Node::setWeight)
///         .indexed  ("aux",    &Node::getLimit,  &Node::setLimit, 0)
///         .member   ("child",  &Node::_child);
template <typename O> class AttributeTable
{
public:
    AttributeTable() : _record(O::getClassRTTI())
    {
        MVL_ASSERT_MSG(_record != nullptr, "attributes declared for an unregistered class");
    }

    /// A data member of O (or of a base of O).
    template <typename T, typename C> AttributeTable& member(const char* name, T C::*member)
    {
        static_assert(std::is_base_of<C, O>::value, "member of another class");
        _record->addAttribute(Attribute<T, O>(name, _record, static_cast<T O::*>(member)));
        return *this;
    }

    /// A data member holding pointers that the object owns and deletes: a `V*`, or an
    /// `Array<V*>` / `PODArray<V*>`. Streamed like member(); readers refuse a file that gives one
    /// of its targets a second owner.
    template <typename T, typename C> AttributeTable& owned(const char* name, T C::*member)
    {
        static_assert(std::is_base_of<C, O>::value, "member of another class");
        static_assert(streamDetail::HoldsPointers<T>::value, "owned() takes pointer members");
        Attribute<T, O> attribute(name, _record, static_cast<T O::*>(member));
        attribute.setOwning(true);
        _record->addAttribute(attribute);
        return *this;
    }

    /// A getter/setter pair; T is the getter's result (V, V*, const V* or const V&).
    template <typename T, typename C, typename D>
    AttributeTable& accessors(const char* name, T (C::*getter)() const, void (D::*setter)(T))
    {
        static_assert(std::is_base_of<C, O>::value && std::is_base_of<D, O>::value,
                      "accessors of another class");
        using G = T (O::*)() const;
        using S = void (O::*)(T);
        _record->addAttribute(AccessorsAttribute<T, O>(name, _record, static_cast<G>(getter),
                                                       static_cast<S>(setter)));
        return *this;
    }

    /// A getter/setter pair taking `index` first.
    template <typename T, typename C, typename D>
    AttributeTable& indexed(const char* name, T (C::*getter)(unsigned int) const,
                            void (D::*setter)(unsigned int, T), unsigned int index)
    {
        static_assert(std::is_base_of<C, O>::value && std::is_base_of<D, O>::value,
                      "accessors of another class");
        using G = T (O::*)(unsigned int) const;
        using S = void (O::*)(unsigned int, T);
        _record->addAttribute(ContainerAccessorsAttribute<T, O>(
            name, _record, static_cast<G>(getter), static_cast<S>(setter), index));
        return *this;
    }

    /// A reflected base class whose attributes come first. The streams hand a base's attributes,
    /// and pointers declared as the base, the address of the whole object, so the base must
    /// start the object: a non-virtual base at offset 0 (the first base, or one after empty
    /// bases). Another layout is a programming error, fatal when the class registers.
    template <typename B> AttributeTable& base()
    {
        static_assert(std::is_base_of<B, O>::value && !std::is_same<B, O>::value,
                      "base() names a class that is not a base of this class");
        static_assert(attributeDetail::IsNonVirtualBase<B, O>::value,
                      "a reflected base may not be virtual: its place in the object varies");
        const std::ptrdiff_t offset = attributeDetail::baseOffset<B, O>();
        const RTTI* baseRecord = RTTIAccessor<B>::getClassRTTI();
        MVL_ASSERT_MSG(offset == 0,
                       "the reflected base %s of %s does not start the object (offset %ld): the "
                       "streams would read its attributes at the wrong address; list it first",
                       baseRecord != nullptr ? baseRecord->_typeName : "?", _record->_typeName,
                       static_cast<long>(offset));
        _record->addBaseClass<B>();
        return *this;
    }

private:
    RTTI* _record;
};

} // namespace mvl
