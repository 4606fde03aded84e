// The type registry, type records, the name arena and the built-in value types.
#include "mvlCore/system/inspection/mvlRTTI.h"

#include "mvlCore/system/inspection/mvlAbstractAttributeT.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"
#include "mvlCore/system/log/mvlLog.h"
#include "mvlCore/system/memory/mvlMemoryAllocator.h"
#include "mvlCore/system/utils/mvlStringOperators.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace mvl
{

// Creators are deleted through IRTTICreator* by ~RTTI, RTTI::create and deallocateStaticRTTIs, so
// this virtual destructor is what reaches the concrete creator's destructor.
IRTTICreator::~IRTTICreator() = default;

namespace
{

// ---- registry ----

MvlMap<Uuid, IRTTICreator*>* s_rttiFactory = nullptr;
// Keys are MvlStaticString views of arena names, so lookups compare text with strcmp and the keys
// stay valid only as long as the arena is not reset.
MvlMap<MvlStaticString, Uuid>* s_typeNameToTypeID = nullptr;
// ~RTTI erases its own entry here, which is what lets destroyRTTIs keep deleting begin() until the
// map is empty.
MvlMap<Uuid, const RTTI*>* s_typeIDToRTTI = nullptr;

// Indexed by BuiltinType; filled by createRTTIBaseTypeAccessors, cleared by
// destroyRTTIBaseTypeAccessors and reached from outside only through builtinRTTISlot.
RTTI* s_builtinRecords[static_cast<int>(BuiltinType::Count)] = {};

// ---- name arena ----

// The static arena; names that do not fit go to heap extensions, which stay until the next
// initialisation so that every name handed out stays valid.
char RTTIConcatBuffer[RTTI_STRING_CONCAT_LENGTH];
// Bytes of the static arena handed out so far; only resetNameArena sets it back to 0, which reuses
// the space of every earlier name.
uint64_t RTTIConcatBufferIndex = 0;

// Heap blocks used once the static arena cannot take a name; only the current block is filled, and
// earlier blocks are kept because names already handed out point into them.
struct ArenaExtensions
{
    PODArray<char*> blocks;
    char* current = nullptr;
    size_t used = 0;
    size_t capacity = 0;

    // Frees every block and clears current, so the next overflow starts a fresh block; called by
    // resetNameArena and at static destruction.
    void release()
    {
        for (char* block : blocks)
            free(block);
        blocks.clear();
        current = nullptr;
        used = capacity = 0;
    }
    ~ArenaExtensions() { release(); }
};
ArenaExtensions s_arenaExtensions;

// Room for n bytes of name; the static arena first, then heap extensions. Running past the
// static arena is reported in the assertion form once per extension block, and the host goes on.
char* arenaAllocate(size_t n)
{
    // The strict comparison keeps the static arena from being filled to its last byte: with the
    // index at 0x3FFF0 and n = 0x10 the sum equals the length and the name goes to a heap block.
    if (RTTIConcatBufferIndex + n < RTTI_STRING_CONCAT_LENGTH)
    {
        char* place = RTTIConcatBuffer + RTTIConcatBufferIndex;
        RTTIConcatBufferIndex += n;
        return place;
    }
    ArenaExtensions& ext = s_arenaExtensions;
    // A new block is taken when there is none or the current one has fewer than n bytes left; the
    // unused tail of the old block is abandoned, not reused.
    if (ext.current == nullptr || ext.capacity - ext.used < n)
    {
        // The byte count reported is the static index plus the current block's used bytes, read
        // before the new block replaces it.
        assertFailedOutput("RTTIConcatBufferIndex < RTTI_STRING_CONCAT_LENGTH", __FILE__,
                           "RTTIConcat", __LINE__,
                           "type name arena full (%llu bytes used); continuing in a new block",
                           static_cast<unsigned long long>(RTTIConcatBufferIndex + ext.used));
        // The block is at least n bytes so one oversized name still fits: n = 0x50000 gives a
        // 0x50000-byte block, while n = 20 gives a RTTI_STRING_CONCAT_LENGTH block.
        size_t capacity = n > RTTI_STRING_CONCAT_LENGTH ? n : RTTI_STRING_CONCAT_LENGTH;
        ext.current = static_cast<char*>(containerAllocate(capacity, 1));
        ext.blocks.push_back(ext.current);
        ext.used = 0;
        ext.capacity = capacity;
    }
    char* place = ext.current + ext.used;
    ext.used += n;
    return place;
}

// Formats in two passes: vsnprintf on a copy of the argument list measures the text, then exactly
// length + 1 bytes are taken from the arena and written. The copy is needed because the measuring
// call consumes its list. Example: "%s<%s>" with "Array" and "int" measures 10 characters, so n =
// 11.
__attribute__((format(printf, 1, 2))) const char* arenaFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    int length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // A negative result from vsnprintf (a formatting error) is treated as empty text, so a
    // one-byte allocation is made.
    if (length < 0)
        length = 0;
    size_t n = static_cast<size_t>(length) + 1;
    char* place = arenaAllocate(n);
    vsprintfSafe(place, n, format, args);
    va_end(args);
    return place;
}

// Names of at most this many characters can be normalised for lookups (attribute names are
// identifiers; anything longer cannot name one).
constexpr size_t kNormalisedNameSize = 1040;

// Builds one message naming the identifier and both names, sends it to the error output and the
// core log, shows the call stack and stops the process; it never returns to the registering code.
[[noreturn]] void stopOnNameConflict(const Uuid& typeID, const char* name,
                                     const char* registeredName)
{
    // Room for the identifier's text plus the terminating zero that toChars writes.
    char idText[Uuid::TextLength + 1];
    MvlString text("Type ID ");
    text += typeID.toChars(idText);
    text += " trying to register with the TypeName : ";
    text += name;
    text += " is already registered with a different TypeName : ";
    text += registeredName;
    printErrorMessage(text.c_str());
    MVL_LOG(Log::Core, Log::Error, text.c_str());
    showCallStack();
    fatalStop();
}

} // namespace

// Returns a reference so callers can store a record as well as read it; the index is not
// range-checked, so type must be below BuiltinType::Count.
MVL_API RTTI*& builtinRTTISlot(BuiltinType type)
{
    return s_builtinRecords[static_cast<int>(type)];
}

// ---- name arena ----

const char* RTTIConcat(const char* a)
{
    // Copies the text into the arena so the stored name outlives the caller's buffer; RTTI::create
    // relies on this when it is given a stack buffer such as the NameBuffer of createComposedRTTI.
    return arenaFormat("%s", a);
}
const char* RTTIConcat(const char* a, const char* b)
{
    // Example: ("Array", "int") interns "Array<int>" and returns a pointer into the arena.
    return arenaFormat("%s<%s>", a, b);
}
const char* RTTIConcat(const char* a, const char* b, const char* c)
{
    return arenaFormat("%s<%s,%s>", a, b, c);
}
const char* RTTIConcat(const char* a, const char* b, const char* c, const char* d)
{
    return arenaFormat("%s<%s,%s,%s>", a, b, c, d);
}
const char* RTTIConcat(const char* a, const char* b, const char* c, const char* d, const char* e)
{
    return arenaFormat("%s<%s,%s,%s,%s>", a, b, c, d, e);
}
// Same text as the three-string form, with the last part taken from an MvlString.
const char* RTTIConcat(const char* a, const char* b, const MvlString& c)
{
    return arenaFormat("%s<%s,%s>", a, b, c.c_str());
}

// Names in the static arena are overwritten by later names and heap blocks are freed, so any name
// returned earlier, including registry keys, must no longer be used.
void RTTI::resetNameArena()
{
    RTTIConcatBufferIndex = 0;
    s_arenaExtensions.release();
}

// ---- records ----

RTTI::RTTI(const Uuid& typeID, const char* internedName)
    : _typeID(typeID), _typeName(internedName), _baseClasses(getRTTIAllocator()),
      _attributes(getRTTIAllocator())
{
}

// Unhooks the record from all three maps while the registry exists: the creator is deleted only if
// no other identifier still maps to it, and the name and identifier entries are erased only when
// they point at this record. Then it deletes its own descriptors and nulls every registered
// holder.
RTTI::~RTTI()
{
    if (s_rttiFactory != nullptr)
    {
        auto entry = s_rttiFactory->find(_typeID);
        if (entry != s_rttiFactory->end())
        {
            IRTTICreator* creator = entry->value();
            s_rttiFactory->erase(entry);
            // The sharing scan runs after the erase, so it only sees other identifiers that map to
            // the same creator.
            bool shared = false;
            for (auto other = s_rttiFactory->begin(); other != s_rttiFactory->end(); ++other)
                shared = shared || other->value() == creator;
            if (!shared)
                delete creator;
        }
        // Another record may own the name (a name keeps the identifier registered first).
        auto name = s_typeNameToTypeID->find(MvlStaticString(_typeName));
        if (name != s_typeNameToTypeID->end() && name->value() == _typeID)
            s_typeNameToTypeID->erase(name);
        auto self = s_typeIDToRTTI->find(_typeID);
        if (self != s_typeIDToRTTI->end() && self->value() == this)
            s_typeIDToRTTI->erase(self);
    }
    for (AbstractAttribute* attribute : _attributes)
        delete attribute;
    // Nulling the class slots makes getClassRTTI and createClassRTTI look up or create the record
    // again instead of following a dangling pointer.
    for (RTTI** holder : _holders)
        if (*holder == this)
            *holder = nullptr;
}

// Linear search keeps each slot once, so repeated registrations through the same static pointer do
// not grow the list.
void RTTI::addHolder(RTTI** holder)
{
    for (RTTI** known : _holders)
        if (known == holder)
            return;
    _holders.push_back(holder);
}

// ---- registry ----

void RTTI::allocateStaticRTTIs()
{
    // A second call is a no-op, so the maps built by the first call and their entries survive.
    if (s_rttiFactory != nullptr)
        return;
    s_rttiFactory = new MvlMap<Uuid, IRTTICreator*>();
    s_typeNameToTypeID = new MvlMap<MvlStaticString, Uuid>();
    s_typeIDToRTTI = new MvlMap<Uuid, const RTTI*>();
}

// Several identifiers can share one creator, so the distinct non-null creators are collected first
// and each is deleted once. Example: A and B both mapping to creator C, plus D mapping to null,
// gives the list {C} and one delete. Records themselves are not deleted here.
void RTTI::deallocateStaticRTTIs()
{
    if (s_rttiFactory == nullptr)
        return;
    // Creators registered without a record still belong to the registry.
    PODArray<IRTTICreator*> creators;
    for (auto entry = s_rttiFactory->begin(); entry != s_rttiFactory->end(); ++entry)
    {
        bool known = false;
        for (IRTTICreator* creator : creators)
            known = known || creator == entry->value();
        if (!known && entry->value() != nullptr)
            creators.push_back(entry->value());
    }
    for (IRTTICreator* creator : creators)
        delete creator;
    // Once the pointers below are null, a later ~RTTI sees no registry and skips all map cleanup.
    delete s_rttiFactory;
    delete s_typeNameToTypeID;
    delete s_typeIDToRTTI;
    s_rttiFactory = nullptr;
    s_typeNameToTypeID = nullptr;
    s_typeIDToRTTI = nullptr;
}

bool RTTI::isRegistryAllocated()
{
    return s_rttiFactory != nullptr;
}

void RTTI::createRTTIs()
{
    createRTTIBaseTypeAccessors();
}

void RTTI::destroyRTTIs()
{
    destroyRTTIBaseTypeAccessors();
    // Records whose counts were not balanced go now, smallest identifier first.
    while (s_typeIDToRTTI != nullptr && s_typeIDToRTTI->size() != 0)
        delete s_typeIDToRTTI->begin()->value();
}

// Returns null when the registry is absent or the identifier is unknown. An identifier already
// registered under the same name text yields the existing record, cast back from the map's const
// pointer; any other name stops the process.
RTTI* RTTI::checkBeforeCreate(const Uuid& typeID, const char* name)
{
    if (s_typeIDToRTTI == nullptr)
        return nullptr;
    auto entry = s_typeIDToRTTI->find(typeID);
    if (entry == s_typeIDToRTTI->end())
        return nullptr;
    const RTTI* record = entry->value();
    if (std::strcmp(record->_typeName, name) != 0)
        stopOnNameConflict(typeID, name, record->_typeName);
    return const_cast<RTTI*>(record);
}

// Always makes a new record with a count of 0 and an interned copy of the name. It then enters the
// name and identifier into their maps and puts creator in the factory slot. A previous creator in
// that slot is deleted unless another identifier still maps to it, and passing the same creator
// again deletes nothing.
RTTI* RTTI::create(const Uuid& typeID, const char* name, IRTTICreator* creator)
{
    char idText[Uuid::TextLength + 1];
    MVL_ASSERT_MSG(!typeID.isNull(), "TypeID is NULL for RTTI %s", name != 0 ? name : "(null)");
    MVL_ASSERT_MSG(name != 0, "Name is NULL for RTTI %s", typeID.toChars(idText));
    MVL_ASSERT_MSG(s_typeIDToRTTI != nullptr, "the type registry is not allocated");

    RTTI* record = new RTTI(typeID, RTTIConcat(name));
    s_typeNameToTypeID->insert(MvlStaticString(record->_typeName), typeID);
    s_typeIDToRTTI->insert(typeID, record);
    // operator[] creates a null entry when the identifier has no creator yet, so the slot
    // reference is always valid.
    IRTTICreator*& slot = (*s_rttiFactory)[typeID];
    if (slot != creator && slot != nullptr)
    {
        bool shared = false;
        for (auto other = s_rttiFactory->begin(); other != s_rttiFactory->end(); ++other)
            shared = shared || (&other->value() != &slot && other->value() == slot);
        if (!shared)
            delete slot;
    }
    slot = creator;
    return record;
}

const RTTI* RTTI::getRTTI(const Uuid& typeID)
{
    if (s_typeIDToRTTI == nullptr)
        return nullptr;
    auto entry = s_typeIDToRTTI->find(typeID);
    return entry != s_typeIDToRTTI->end() ? entry->value() : nullptr;
}

const char* RTTI::getTypeName(const Uuid& typeID)
{
    const RTTI* record = getRTTI(typeID);
    return record != nullptr ? record->_typeName : nullptr;
}

const Uuid& RTTI::getTypeID(const char* name)
{
    // A function-local static gives callers a reference that stays valid even when the name is
    // unknown.
    static const Uuid null;
    if (s_typeNameToTypeID == nullptr || name == nullptr)
        return null;
    auto entry = s_typeNameToTypeID->find(MvlStaticString(name));
    return entry != s_typeNameToTypeID->end() ? entry->value() : null;
}

const IRTTICreator* RTTI::getCreator(const Uuid& typeID)
{
    if (s_rttiFactory == nullptr)
        return nullptr;
    auto entry = s_rttiFactory->find(typeID);
    return entry != s_rttiFactory->end() ? entry->value() : nullptr;
}

void* RTTI::createInstance(const Uuid& typeID)
{
    const IRTTICreator* creator = getCreator(typeID);
    return creator != nullptr ? creator->create() : nullptr;
}

// Scans every registered record and keeps those whose base graph reaches the identifier's record,
// so the cost grows with the registry size times the depth of the bases.
PODArray<const RTTI*> RTTI::getRTTIs(const Uuid& typeID)
{
    PODArray<const RTTI*> result;
    const RTTI* base = getRTTI(typeID);
    if (base == nullptr)
        return result;
    for (auto entry = s_typeIDToRTTI->begin(); entry != s_typeIDToRTTI->end(); ++entry)
        if (entry->value()->isDerivedFrom(*base))
            result.push_back(entry->value());
    return result;
}

MvlMap<MvlStaticString, Uuid>& RTTI::getTypeNameToTypeID()
{
    MVL_ASSERT_MSG(s_typeNameToTypeID != nullptr, "the type registry is not allocated");
    return *s_typeNameToTypeID;
}

MvlMap<Uuid, const RTTI*>& RTTI::getTypeIDToRTTI()
{
    MVL_ASSERT_MSG(s_typeIDToRTTI != nullptr, "the type registry is not allocated");
    return *s_typeIDToRTTI;
}

// ---- attributes and bases ----

unsigned int RTTI::countAttributesWithBases() const
{
    // Null bases are skipped here and in getAttribute(index), so counts and indices agree.
    // Example: own 2 plus a base holding 3 gives 5.
    unsigned int count = static_cast<unsigned int>(_attributes.size());
    for (const RTTI* base : _baseClasses)
        if (base != nullptr)
            count += base->getAttributesCount();
    return count;
}

// Example with bases A (2 attributes) and B (3) and one own attribute: index 4 skips A (4 - 2 = 2)
// and returns B's attribute 2; index 5 becomes 3, then 0, and returns the own attribute 0.
AbstractAttribute* RTTI::getAttribute(unsigned int index) const
{
    // Bases come first: each base's count is taken once, on the way past it.
    for (const RTTI* base : _baseClasses)
    {
        if (base == nullptr)
            continue;
        unsigned int inBase = base->getAttributesCount();
        if (index < inBase)
            return base->getAttribute(index);
        index -= inBase;
    }
    return index < _attributes.size() ? _attributes[index] : nullptr;
}

namespace
{

// The first descriptor named `normalised` in the record's own list, then in its bases.
AbstractAttribute* findNormalisedAttribute(const RTTI& record, const char* normalised)
{
    // Own descriptors are searched first and bases depth-first in base order, so an own descriptor
    // shadows a base descriptor of the same name, unlike the bases-first order of indices.
    for (AbstractAttribute* attribute : record._attributes)
        if (std::strcmp(attribute->getName(), normalised) == 0)
            return attribute;
    for (const RTTI* base : record._baseClasses)
        if (base != nullptr)
            if (AbstractAttribute* attribute = findNormalisedAttribute(*base, normalised))
                return attribute;
    return nullptr;
}

} // namespace

AbstractAttribute* RTTI::getAttribute(const char* name) const
{
    // The length check keeps alphaNumerizeNameWithCopy inside the fixed buffer; a name of
    // kNormalisedNameSize characters or more is reported as absent.
    if (name == nullptr || std::strlen(name) >= kNormalisedNameSize)
        return nullptr;
    // Normalised once for the whole search, bases included.
    char normalised[kNormalisedNameSize];
    alphaNumerizeNameWithCopy(name, normalised);
    return findNormalisedAttribute(*this, normalised);
}

// Matches by address, not by name, so an equal copy of a descriptor held elsewhere is not found.
bool RTTI::hasAttribute(const AbstractAttribute& attribute) const
{
    for (const AbstractAttribute* own : _attributes)
        if (own == &attribute)
            return true;
    for (const RTTI* base : _baseClasses)
        if (base != nullptr && base->hasAttribute(attribute))
            return true;
    return false;
}

bool RTTI::isDerivedFrom(const RTTI& other) const
{
    // Records are compared by identifier as well as by address, so two records with the same
    // identifier count as the same type.
    if (this == &other || _typeID == other._typeID)
        return true;
    for (const RTTI* base : _baseClasses)
        if (base != nullptr && base->isDerivedFrom(other))
            return true;
    return false;
}

void RTTI::appendAttribute(AbstractAttribute* attribute)
{
    // The record takes ownership; the descriptor is deleted by ~RTTI or by removeAttributeNamed.
    _attributes.push_back(attribute);
}

// Searches only the record's own list, never the bases, and removes at most the first match; an
// absent name changes nothing.
void RTTI::removeAttributeNamed(const char* name)
{
    // Descriptor names are stored normalised, and normalising is idempotent.
    for (AbstractAttribute** slot = _attributes.begin(); slot != _attributes.end(); ++slot)
    {
        if (std::strcmp((*slot)->getName(), name) == 0)
        {
            // The descriptor is freed before erase, which only needs the slot's position in the
            // array.
            delete *slot;
            _attributes.erase(slot);
            return;
        }
    }
}

// ---- built-in value types ----

namespace
{

// One row of the built-in table: its slot in the BuiltinType index, its registered name and its
// identifier text.
struct BuiltinDefinition
{
    BuiltinType type;
    const char* name;
    const char* typeID; // null: derived from float below
};

// clang-format off
const BuiltinDefinition kBuiltins[] = {
    {BuiltinType::Bool,           "bool",                "fac19457-d459-4f19-8218-65943a7de958"},
    {BuiltinType::Short,          "short",               "0aff7554-0ba1-4a93-8782-9a33e7fb6bc7"},
    {BuiltinType::UnsignedShort,  "unsigned short",      "80e1ebd3-b3f3-47e9-bd40-5424c6c1c97a"},
    {BuiltinType::Int,            "int",                 "e7aba3a3-34e5-414f-95ad-f1b0a3163240"},
    {BuiltinType::UnsignedInt,    "unsigned int",        "e5f6d962-0891-4299-8212-38e900f240bf"},
    {BuiltinType::Long,           "long",                "85d1c39d-0d78-4dd0-9a08-2e1a2c1dbdca"},
    {BuiltinType::UnsignedLong,   "uint64_t",            "74bbcf67-6888-4e15-9898-a36971adcf04"},
    {BuiltinType::Float,          "float",               "19da58d2-b2dc-4199-8985-029948867708"},
    {BuiltinType::Double,         "double",              "7c188429-e7ac-4322-a573-54d11874f639"},
    {BuiltinType::String,         "string",              "1ae93ddd-1a38-47f1-9aff-af713284b685"},
    {BuiltinType::Char,           "char",                "17c814cf-cc7b-40d4-8a0b-1185f9b6cf2e"},
    {BuiltinType::UnsignedChar,   "unsigned char",       "82fe4b50-c0f1-4825-baac-f8f929f0f166"},
    {BuiltinType::Uuid,           "mvl::Uuid",           "e94c88f5-c2a3-4e70-9526-61184b9dd4b1"},
    {BuiltinType::Vector2,        "mvl::Vector2",        nullptr},
    {BuiltinType::Vector3,        "mvl::Vector3",        nullptr},
    {BuiltinType::Vector4,        "mvl::Vector4",        nullptr},
    {BuiltinType::Quaternion,     "mvl::Quaternion",     nullptr},
    {BuiltinType::RotationMatrix, "mvl::RotationMatrix", nullptr},
};
// clang-format on

// Math value identifiers: seed ⊕ float, the vectors offset by their dimension.
Uuid mathTypeID(BuiltinType type, const Uuid& floatID)
{
    // The three vectors share one seed and differ by their dimension added to the sum; Quaternion
    // has its own seed, and the default case serves RotationMatrix and any other type given here.
    switch (type)
    {
    case BuiltinType::Vector2:
        return (Uuid("8af3bb0a-57ce-44d5-b915-2ef523362c3c") + floatID) + 2u;
    case BuiltinType::Vector3:
        return (Uuid("8af3bb0a-57ce-44d5-b915-2ef523362c3c") + floatID) + 3u;
    case BuiltinType::Vector4:
        return (Uuid("8af3bb0a-57ce-44d5-b915-2ef523362c3c") + floatID) + 4u;
    case BuiltinType::Quaternion:
        return Uuid("3e67050a-c502-4170-80b9-c654c11d1695") + floatID;
    default:
        return Uuid("f7dc7e88-49cf-400c-86f5-77da0923f7e6") + floatID;
    }
}

} // namespace

void createRTTIBaseTypeAccessors()
{
    for (const BuiltinDefinition& builtin : kBuiltins)
    {
        // The math types are derived from the Float record's identifier, so Float must be
        // registered earlier in the table than any entry whose identifier is null.
        Uuid typeID = builtin.typeID != nullptr
                          ? Uuid(builtin.typeID)
                          : mathTypeID(builtin.type, builtinRTTISlot(BuiltinType::Float)->_typeID);
        // Built-ins get no creator, so createInstance returns null for them, and their counts stay
        // at 0.
        builtinRTTISlot(builtin.type) = RTTI::create(typeID, builtin.name, nullptr);
    }
}

void destroyRTTIBaseTypeAccessors()
{
    for (const BuiltinDefinition& builtin : kBuiltins)
    {
        RTTI* record = builtinRTTISlot(builtin.type);
        // The slot is cleared here because built-in slots are not registered as holders, so ~RTTI
        // would not reset them.
        builtinRTTISlot(builtin.type) = nullptr;
        delete record;
    }
}

// ---- composed types ----

namespace rttiDetail
{

namespace
{

// Fails when a required part is missing: a one-part type needs part0, and a two-part type also
// needs part1. Otherwise the identifier is the seed plus part0's identifier, plus part1's for two
// parts.
bool composedTypeID(const CompositionInfo& info, const RTTI* part0, const RTTI* part1, Uuid& typeID)
{
    if (part0 == nullptr || (info.partCount == 2 && part1 == nullptr))
        return false;
    typeID = Uuid(info.seed) + part0->_typeID;
    if (info.partCount == 2)
        typeID = typeID + part1->_typeID;
    return true;
}

} // namespace

// Looks up only; it never registers, so null also means the composed type has not been created
// yet.
RTTI* findComposedRTTI(const CompositionInfo& info, const RTTI* part0, const RTTI* part1)
{
    Uuid typeID;
    if (!composedTypeID(info, part0, part1, typeID))
        return nullptr;
    return const_cast<RTTI*>(RTTI::getRTTI(typeID));
}

// created tells the caller whether the record is new; makeCreator is called only in that case, so
// no creator is built for a record that already exists.
RTTI* createComposedRTTI(const CompositionInfo& info, const RTTI* part0, const RTTI* part1,
                         IRTTICreator* (*makeCreator)(), bool& created)
{
    Uuid typeID;
    bool complete = composedTypeID(info, part0, part1, typeID);
    MVL_ASSERT_MSG(complete, "a part of a composed type could not be registered");
    NameBuffer name;
    // One-part types pass an empty second name, which their formatters ignore.
    info.formatName(name, part0->_typeName, part1 != nullptr ? part1->_typeName : "");
    RTTI* record = RTTI::checkBeforeCreate(typeID, name);
    created = record == nullptr;
    if (created)
        record = RTTI::create(typeID, name, makeCreator());
    return record;
}

void destroyComposedRTTI(RTTI* record)
{
    delete record;
}

// Gives the header's templates direct access to the registration count of a composed record.
int32_t& recordCount(RTTI* record)
{
    return record->_refCount;
}

void formatPointerName(NameBuffer& name, const char* part0, const char*)
{
    // sprintfSafe is bounded by the NameBuffer size; the second part is not used by one-part
    // formats.
    sprintfSafe(name, sizeof(name), "%s*", part0);
}
void formatConstPointerName(NameBuffer& name, const char* part0, const char*)
{
    sprintfSafe(name, sizeof(name), "const %s*", part0);
}
void formatConstReferenceName(NameBuffer& name, const char* part0, const char*)
{
    sprintfSafe(name, sizeof(name), "const %s&", part0);
}
void formatArrayName(NameBuffer& name, const char* part0, const char*)
{
    sprintfSafe(name, sizeof(name), "Array<%s>", part0);
}
void formatPODArrayName(NameBuffer& name, const char* part0, const char*)
{
    sprintfSafe(name, sizeof(name), "PODArray<%s>", part0);
}
void formatMapName(NameBuffer& name, const char* part0, const char* part1)
{
    sprintfSafe(name, sizeof(name), "MvlMap<%s,%s>*", part0, part1);
}
void formatPairName(NameBuffer& name, const char* part0, const char* part1)
{
    sprintfSafe(name, sizeof(name), "pair<%s,%s>*", part0, part1);
}
void formatSmartPointerName(NameBuffer& name, const char* part0, const char*)
{
    sprintfSafe(name, sizeof(name), "mvl::SmartPointer<%s>", part0);
}

} // namespace rttiDetail

// ---- registration protocol of reflected classes ----

namespace reflection
{

// Looks up without creating or counting; when the record exists, the slot is registered as a
// holder so it is reset when the record goes away.
RTTI* getClassRTTI(RTTI*& slot, const char* typeID, const char* typeName)
{
    if (slot == nullptr)
    {
        slot = RTTI::checkBeforeCreate(Uuid(typeID), typeName);
        if (slot != nullptr)
            slot->addHolder(&slot);
    }
    return slot;
}

// Finds or creates the record, ties the slot to it, and adds one to the count on every call.
// Example: two registrations give a count of 2, and the record survives the first
// destroyClassRTTI.
RTTI* createClassRTTI(RTTI*& slot, const char* typeID, const char* typeName,
                      IRTTICreator* (*makeCreator)(), void (*addAttributes)(), bool withAttributes)
{
    if (slot == nullptr)
    {
        Uuid id(typeID);
        slot = RTTI::checkBeforeCreate(id, typeName);
        if (slot == nullptr)
            slot = RTTI::create(id, typeName, makeCreator != nullptr ? makeCreator() : nullptr);
        slot->addHolder(&slot);
    }
    RTTI* record = slot;
    if (withAttributes && addAttributes != nullptr)
        addAttributes();
    ++record->_refCount;
    return record;
}

// Runs the same addAttributes function in removal mode, so each addAttribute removes its
// descriptor by name and releases its value type, and each addBaseClass releases its base. The
// flag is cleared afterwards so later additions append again.
void destroyClassRTTI(RTTI*& slot, void (*addAttributes)(), bool withAttributes)
{
    RTTI* record = slot;
    if (record == nullptr)
        return;
    if (withAttributes)
    {
        record->_removeAttributes = true;
        if (addAttributes != nullptr)
            addAttributes();
        record->_removeAttributes = false;
    }
    // At a count of 0 or below the record is deleted, and ~RTTI nulls slot because createClassRTTI
    // registered it as a holder.
    if (--record->_refCount <= 0)
        delete record; // resets slot through the holder list
}

} // namespace reflection

} // namespace mvl
