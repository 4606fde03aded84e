// Runtime type records, the process-wide registry of reflected types and the type-name arena.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/containers/mvlMap.h"
#include "mvlCore/system/inspection/mvlUuid.h"

#include <cstdint>
#include <cstring>

namespace mvl
{

class AbstractAttribute;
class MemoryAllocator;

/// Builds new default instances of one registered class.
class MVL_API IRTTICreator
{
public:
    virtual ~IRTTICreator();
    /// A new default-constructed object, owned by the caller.
    virtual void* create() const = 0;
    /// Deletes an object that create() made (readers drop objects they made for damaged data).
    virtual void destroy(void* object) const = 0;
    /// Bytes of one object (readers count them against the memory a read may take); 0 unknown.
    virtual size_t objectSize() const { return 0; }
};

/// Creator of `new T()`.
template <typename T> class RTTICreatorT final : public IRTTICreator
{
public:
    void* create() const override { return new T(); }
    void destroy(void* object) const override { delete static_cast<T*>(object); }
    size_t objectSize() const override { return sizeof(T); }
};

/// A name the holder does not own, ordered by strcmp.
struct MvlStaticString
{
    const char* _string = nullptr;

    MvlStaticString() = default;
    explicit MvlStaticString(const char* text) : _string(text) {}
    const char* c_str() const { return _string; }
    bool operator<(const MvlStaticString& other) const
    {
        return std::strcmp(_string, other._string) < 0;
    }
    bool operator==(const MvlStaticString& other) const
    {
        return std::strcmp(_string, other._string) == 0;
    }
};

/// Runtime type record: identifier, interned name, registration count, base records and the
/// attribute descriptors that define the type's layout in files. Records are written only by
/// initCore / finishCore (and hosts registering their own classes then); afterwards they are
/// read-only and may be read from any thread.
class MVL_API RTTI
{
public:
    Uuid _typeID;
    /// Points into the name arena; never freed.
    const char* _typeName = nullptr;
    /// Registrations holding the record.
    int32_t _refCount = 0;
    PODArray<const RTTI*> _baseClasses;
    /// Owned descriptors, in registration order (the order of members in files).
    PODArray<AbstractAttribute*> _attributes;
    /// While true, addAttribute and addBaseClass undo instead of add.
    bool _removeAttributes = false;

    /// Records are made by create(); the destructor takes the record out of the registry.
    RTTI(const Uuid& typeID, const char* internedName);
    ~RTTI();
    // A copy would share the owned descriptors and free them twice.
    RTTI(const RTTI&) = delete;
    RTTI& operator=(const RTTI&) = delete;

    // ---- registry ----

    /// Creates / clears and destroys the three registry maps (initCore / finishCore).
    static void allocateStaticRTTIs();
    static void deallocateStaticRTTIs();
    /// Registers the built-in value types.
    static void createRTTIs();
    /// Releases the built-in types, then destroys every record still registered, smallest
    /// identifier first.
    static void destroyRTTIs();

    /// The record registered under typeID, or null. A record registered under typeID with another
    /// name is a fatal error.
    static RTTI* checkBeforeCreate(const Uuid& typeID, const char* name);
    /// Registers a new record with count 0 (the caller counts its reference). The registry owns
    /// creator, which may be null (the type cannot be instantiated through the registry).
    static RTTI* create(const Uuid& typeID, const char* name, IRTTICreator* creator);
    static const RTTI* getRTTI(const Uuid& typeID);
    /// Type name of the identifier, or null.
    static const char* getTypeName(const Uuid& typeID);
    /// Identifier registered for the name; the null identifier for an unknown name.
    static const Uuid& getTypeID(const char* name);
    /// New default instance of the identifier's class; null when unknown or without creator.
    static void* createInstance(const Uuid& typeID);
    /// The identifier's creator, or null.
    static const IRTTICreator* getCreator(const Uuid& typeID);
    /// Every registered record derived from the identifier's record (itself included), in
    /// identifier order; empty when the identifier is unknown.
    static PODArray<const RTTI*> getRTTIs(const Uuid& typeID);
    static MvlMap<MvlStaticString, Uuid>& getTypeNameToTypeID();
    static MvlMap<Uuid, const RTTI*>& getTypeIDToRTTI();
    /// True between allocateStaticRTTIs and deallocateStaticRTTIs.
    static bool isRegistryAllocated();

    /// Forgets every name of the arena (initCore, before anything is registered) and frees the
    /// arena extensions.
    static void resetNameArena();

    // ---- one record ----

    /// Own attributes plus, recursively, those of every base.
    unsigned int getAttributesCount() const
    {
        if (_baseClasses.empty())
            return static_cast<unsigned int>(_attributes.size());
        return countAttributesWithBases();
    }
    /// Attribute of the flattened list (bases first, in base order, then own); null past the end.
    AbstractAttribute* getAttribute(unsigned int index) const;
    /// Attribute by name; the query is normalised like attribute names are. Null when absent.
    AbstractAttribute* getAttribute(const char* name) const;
    /// True when this very descriptor is held by the record or, recursively, a base.
    bool hasAttribute(const AbstractAttribute& attribute) const;
    /// True when the identifiers are equal or a base derives from other.
    bool isDerivedFrom(const RTTI& other) const;

    /// Appends a copy of the descriptor and counts a reference on its value type; in removal
    /// mode removes the first own descriptor of the same name and releases the value type.
    template <typename A> void addAttribute(const A& descriptor);
    /// Appends T's record to the bases, counting a reference on T; in removal mode only releases
    /// that reference.
    template <typename T> void addBaseClass();

    /// Remembers a class's static record pointer so that it is reset when the record goes away,
    /// whoever destroys it.
    void addHolder(RTTI** holder);

private:
    unsigned int countAttributesWithBases() const;
    // Non-template halves of addAttribute.
    void appendAttribute(AbstractAttribute* attribute);
    void removeAttributeNamed(const char* name);

    PODArray<RTTI**> _holders;
};

/// Size of the static part of the name arena.
constexpr uint64_t RTTI_STRING_CONCAT_LENGTH = 0x40000;

/// Interns text in the name arena: "%s", "%s<%s>", "%s<%s,%s>", "%s<%s,%s,%s>",
/// "%s<%s,%s,%s,%s>" and "%s<%s,%s>". The arena grows when full, and every name stays valid
/// until the next initCore.
MVL_API const char* RTTIConcat(const char* a);
MVL_API const char* RTTIConcat(const char* a, const char* b);
MVL_API const char* RTTIConcat(const char* a, const char* b, const char* c);
MVL_API const char* RTTIConcat(const char* a, const char* b, const char* c, const char* d);
MVL_API const char* RTTIConcat(const char* a, const char* b, const char* c, const char* d,
                               const char* e);
MVL_API const char* RTTIConcat(const char* a, const char* b, const MvlString& c);

/// Registers / releases the built-in value types, in their fixed order.
MVL_API void createRTTIBaseTypeAccessors();
MVL_API void destroyRTTIBaseTypeAccessors();

} // namespace mvl

#include "mvlCore/system/inspection/mvlRTTIAccessor.h"

namespace mvl
{

template <typename A> void RTTI::addAttribute(const A& descriptor)
{
    using Value = typename A::ValueType;
    if (!_removeAttributes)
    {
        RTTIAccessor<Value>::createClassRTTI();
        appendAttribute(new A(descriptor));
    }
    else
    {
        removeAttributeNamed(descriptor.getName());
        RTTIAccessor<Value>::destroyClassRTTI();
    }
}

namespace rttiDetail
{

template <typename T> IRTTICreator* makeCreator()
{
    return new RTTICreatorT<T>();
}

template <typename T> void addBase(RTTI* record)
{
    record->addBaseClass<T>();
}

template <typename T> void removeBase(RTTI* record)
{
    record->_removeAttributes = true;
    record->addBaseClass<T>();
    record->_removeAttributes = false;
}

} // namespace rttiDetail

template <typename T> void RTTI::addBaseClass()
{
    if (!_removeAttributes)
    {
        RTTI* base = RTTIAccessor<T>::createClassRTTI();
        _baseClasses.push_back(base);
    }
    else
    {
        RTTIAccessor<T>::destroyClassRTTI();
    }
}

} // namespace mvl
