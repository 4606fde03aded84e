// BinaryStream: object numbering, pending objects, pointer records, the reader's object table,
// validation of what the first pass read, and cleanup of rejected reads.
#include "mvlCore/system/serialization/mvlBinaryStream.h"

#include "mvlCore/math/types/mvlQuaternion.h"
#include "mvlCore/math/types/mvlVector2.h"
#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/math/types/mvlVector4.h"
#include "mvlCore/system/inspection/mvlAbstractAttributeT.h"
#include "mvlCore/system/log/mvlLog.h"
#include "mvlCore/system/serialization/mvlObjectStreamPrivate.h"
#include "mvlCore/system/utils/mvlFileDir.h"
#include "mvlCore/system/utils/mvlString.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <unordered_map>
#include <vector>

namespace mvl
{

// The math value codecs copy the floats from x on.
static_assert(offsetof(Vector2, y) == offsetof(Vector2, x) + 4, "Vector2 floats are contiguous");
static_assert(offsetof(Vector3, z) == offsetof(Vector3, x) + 8, "Vector3 floats are contiguous");
static_assert(offsetof(Vector4, w) == offsetof(Vector4, x) + 12, "Vector4 floats are contiguous");
static_assert(offsetof(Quaternion, w) == offsetof(Quaternion, x) + 12,
              "Quaternion floats are contiguous");

using streamDetail::destroyMade;
using streamDetail::mathCreator;
using streamDetail::NumberedObject;
using streamDetail::NumberSlot;
using streamDetail::ObjectKind;

namespace
{

/// Deepest nesting of records a read accepts. Valid files nest as deep as their object graphs
/// (skeleton hierarchies: tens of levels); damaged data could otherwise nest until the stack ends,
/// and reads may run on worker threads with 1 MiB stacks.
constexpr int kMaxReadDepth = 1000;

} // namespace

struct BinaryStream::State
{
    // Writer.
    streamDetail::PointerNumberTable numbers;

    // Reader.
    streamDetail::NumberedObjectTable objects;
    streamDetail::OwnershipClaims claims;
    streamDetail::TemporaryQueue temporaries;
    /// Number of the object whose attributes are being read (0 outside any), and whether the
    /// attribute being read owns the pointers it holds.
    uint32_t current = 0;
    bool owning = false;
    /// Number of the object read (the outermost record).
    uint32_t rootNumber = 0;
    int depth = 0;
    uint32_t cycle = 0;
    bool cycleInFirstPass = false;
    bool failedInSecondPass = false;
    bool validating = false;
    bool reported = false;

    // Pointer records of the first pass. A record that names an object by number only (inline
    // flag 0) is checked once the pass has read everything: its object looked up, claimed by an
    // owning pointer, its class compared with the declared one. For a large graph those lookups
    // land anywhere in the table; made one after another in a short loop, they overlap instead
    // of each stalling the record being read.
    //
    // readObject's first pass also notes where each pointer goes, so that the second pass can be
    // left out when every member it met is read in place (Attribute): the pointers are stored
    // once the checks have passed, so a refused read has stored none.
    struct PointerNote
    {
        /// `declared` of a note whose object is known.
        static constexpr uint32_t kResolved = UINT32_MAX;
        /// `type` of a math-value pointer (no stand-in is made for those).
        static constexpr uint32_t kNoStandIn = UINT32_MAX;
        struct Reference
        {
            uint32_t number;
            /// Number of the object whose owning pointer this is; 0 for a non-owning pointer.
            uint32_t owner;
        };

        /// The pointer readObject stores; null when the second pass stores it.
        void* slot;
        union
        {
            void* object;        ///< once resolved: what the pointer gets
            Reference reference; ///< until then
        };
        /// Index in declaredClasses of the pointer's declared class, or kResolved.
        uint32_t declared;
        /// Index in types of the class the record names: a stand-in's class.
        uint32_t type;
    };
    streamDetail::TableList<PointerNote> pointerNotes;
    bool notingPointers = false;
    bool secondPassNeeded = false;

    /// True while readObject's first pass notes where each pointer goes (it stores them itself
    /// once its checks have passed, instead of a second pass).
    bool storing() const { return notingPointers && !secondPassNeeded; }
    /// Where readObject stores a pointer read into `slot`, or null when the second pass does.
    void* slotToStore(void* slot)
    {
        if (!storing())
            return nullptr;
        if (slot == nullptr)
            secondPassNeeded = true; // the caller stores the pointer itself
        return slot;
    }
    /// A pointer whose object is known when its record is read.
    void noteResolved(void* slot, void* object)
    {
        void* to = slotToStore(slot);
        if (to == nullptr)
            return;
        void* held = nullptr;
        std::memcpy(&held, to, sizeof(void*));
        if (object == nullptr && held == nullptr)
            return; // nothing to store
        PointerNote note;
        note.slot = to;
        note.object = object;
        note.declared = PointerNote::kResolved;
        note.type = 0;
        pointerNotes.push_back(note);
    }
    /// A pointer record that names its object by number only.
    void noteReference(void* slot, uint32_t number, const RTTI& declared, uint32_t type)
    {
        PointerNote note;
        note.slot = slotToStore(slot);
        note.reference = PointerNote::Reference{number, owning ? current : 0};
        note.declared = declaredClassIndex(declared);
        note.type = type;
        pointerNotes.push_back(note);
    }

    // Declared classes of the notes, the last one checked first.
    std::vector<const RTTI*> declaredClasses;
    uint32_t lastDeclared = 0;
    uint32_t declaredClassIndex(const RTTI& record)
    {
        if (lastDeclared < declaredClasses.size() && declaredClasses[lastDeclared] == &record)
            return lastDeclared;
        return addDeclaredClass(record);
    }
    __attribute__((noinline)) uint32_t addDeclaredClass(const RTTI& record)
    {
        // As many as the pointer member types of the classes read: a short list.
        auto found = std::find(declaredClasses.begin(), declaredClasses.end(), &record);
        if (found == declaredClasses.end())
            found = declaredClasses.insert(found, &record);
        lastDeclared = static_cast<uint32_t>(found - declaredClasses.begin());
        return lastDeclared;
    }

    // Attribute lists of classes with bases, flattened (bases first) once per class for the rest
    // of the current readObject or writeObject, during which the registry does not change. Other
    // reads and writes (passes driven by hand) ask the class records.
    using AttributeList = std::vector<AbstractAttribute*>;
    std::unordered_map<const RTTI*, AttributeList> flatLists;
    const RTTI* lastFlatRecord = nullptr;
    const AttributeList* lastFlatList = nullptr;
    bool keepingLayouts = false;

    /// Whole-object calls nest (a descriptor may read or write an object of its own): the
    /// outermost one keeps the lists and drops them at its end.
    bool startKeepingLayouts()
    {
        bool outer = !keepingLayouts;
        keepingLayouts = true;
        return outer;
    }
    void stopKeepingLayouts(bool outer)
    {
        if (!outer)
            return;
        keepingLayouts = false;
        flatLists.clear();
        lastFlatRecord = nullptr;
        lastFlatList = nullptr;
        firstPassLists.clear();
        lastFirstPassRecord = nullptr;
        lastFirstPassList = nullptr;
        readPlans.clear();
        lastPlanRecord = nullptr;
        lastPlan = nullptr;
    }

    /// The attributes of record, flattened; `count` gets their number.
    AbstractAttribute* const* attributesOf(const RTTI& record, unsigned int& count)
    {
        if (record._baseClasses.empty())
        {
            count = static_cast<unsigned int>(record._attributes.size());
            return record._attributes.data();
        }
        if (!keepingLayouts)
        {
            count = record.getAttributesCount();
            return nullptr; // ask the record, attribute by attribute
        }
        if (&record != lastFlatRecord)
            flatten(record);
        count = static_cast<unsigned int>(lastFlatList->size());
        return lastFlatList->data();
    }
    __attribute__((noinline)) void flatten(const RTTI& record)
    {
        auto found = flatLists.find(&record);
        if (found == flatLists.end())
        {
            AttributeList list;
            unsigned int count = record.getAttributesCount();
            list.reserve(count);
            for (unsigned int i = 0; i < count; ++i)
                list.push_back(record.getAttribute(i));
            found = flatLists.emplace(&record, std::move(list)).first;
        }
        lastFlatRecord = &record;
        lastFlatList = &found->second;
    }

    // How readObjectBody reads a class's attributes, per class, kept like the flattened lists:
    // runs of members whose encoding is their own bytes are copied in one step (their bytes lie
    // one after the other in the data); every other attribute is unpacked by its descriptor.
    struct ReadStep
    {
        /// The attribute (the first of a run).
        AbstractAttribute* attribute;
        /// Of a plain pointer member: the class it declares, read as its descriptor would;
        /// else null.
        const RTTI* pointee;
        /// Of a plain pointer member: its offset in the object.
        uint32_t offset;
        /// Bytes of the run in the data; 0 for an attribute unpacked by its descriptor or a
        /// plain pointer.
        uint32_t runBytes;
        /// Index of the attribute in the flattened list, and the attributes in the run (1 for
        /// an unpacked one).
        uint32_t first;
        uint32_t attributes;
        /// The run's copies: [firstCopy, firstCopy + copies) in `copies`.
        uint32_t firstCopy;
        uint32_t copies;
    };
    struct RawCopy
    {
        uint32_t offset;
        uint32_t size;
    };
    struct ReadPlan
    {
        std::vector<ReadStep> steps;
        std::vector<RawCopy> copies;
    };
    std::unordered_map<const RTTI*, ReadPlan> readPlans;
    const RTTI* lastPlanRecord = nullptr;
    const ReadPlan* lastPlan = nullptr;

    /// The read plan of record (only while keepingLayouts).
    const ReadPlan& readPlanOf(const RTTI& record)
    {
        if (&record != lastPlanRecord)
            selectReadPlan(record);
        return *lastPlan;
    }
    __attribute__((noinline)) void selectReadPlan(const RTTI& record)
    {
        auto found = readPlans.find(&record);
        if (found == readPlans.end())
        {
            ReadPlan plan;
            unsigned int count = 0;
            AbstractAttribute* const* attributes = attributesOf(record, count);
            for (unsigned int i = 0; i < count; ++i)
            {
                AbstractAttribute* attribute = attributes[i];
                bool plain = attribute->isPlainMember();
                uint32_t offset = attribute->memberOffset();
                if (plain && attribute->isPlainPointer())
                {
                    // An unregistered class is left to the descriptor, which rejects the read.
                    const RTTI* pointee = attribute->pointeeRecord();
                    plan.steps.push_back(ReadStep{attribute, pointee,
                                                  pointee != nullptr ? offset : 0, 0, i, 1, 0, 0});
                    continue;
                }
                if (!plain || attribute->rawMemberSize() == 0)
                {
                    plan.steps.push_back(ReadStep{attribute, nullptr, 0, 0, i, 1, 0, 0});
                    continue;
                }
                uint32_t size = attribute->rawMemberSize();
                if (plan.steps.empty() || plan.steps.back().runBytes == 0)
                    plan.steps.push_back(ReadStep{attribute, nullptr, 0, 0, i, 0,
                                                  static_cast<uint32_t>(plan.copies.size()), 0});
                ReadStep& run = plan.steps.back();
                run.runBytes += size;
                ++run.attributes;
                // Members next to each other in the object take one copy.
                if (run.copies != 0 &&
                    plan.copies.back().offset + plan.copies.back().size == offset)
                {
                    plan.copies.back().size += size;
                    continue;
                }
                plan.copies.push_back(RawCopy{offset, size});
                ++run.copies;
            }
            found = readPlans.emplace(&record, std::move(plan)).first;
        }
        lastPlanRecord = &record;
        lastPlan = &found->second;
    }

    // The attributes a writer's first pass visits, per class: those whose values may hold objects
    // or pointers (the pass numbers objects and writes nothing). Kept like the flattened lists.
    std::unordered_map<const RTTI*, AttributeList> firstPassLists;
    const RTTI* lastFirstPassRecord = nullptr;
    const AttributeList* lastFirstPassList = nullptr;

    const AttributeList& firstPassAttributesOf(const RTTI& record)
    {
        if (&record != lastFirstPassRecord)
            selectFirstPassAttributes(record);
        return *lastFirstPassList;
    }
    __attribute__((noinline)) void selectFirstPassAttributes(const RTTI& record)
    {
        auto found = firstPassLists.find(&record);
        if (found == firstPassLists.end())
        {
            AttributeList list;
            unsigned int count = 0;
            AbstractAttribute* const* attributes = attributesOf(record, count);
            for (unsigned int i = 0; i < count; ++i)
                if (!attributes[i]->isFirstPassInert())
                    list.push_back(attributes[i]);
            found = firstPassLists.emplace(&record, std::move(list)).first;
        }
        lastFirstPassRecord = &record;
        lastFirstPassList = &found->second;
    }

    // Classes named by the pointer records of the current read, so that the registry is searched
    // once per identifier and read (the registry does not change while a read runs); the last
    // one is checked first. Unregistered identifiers are listed too (record and creator null).
    struct KnownType
    {
        Uuid id;
        const RTTI* record;
        const IRTTICreator* creator;
        size_t objectSize;
    };
    struct UuidHash
    {
        size_t operator()(const Uuid& id) const
        {
            uint64_t words[2];
            std::memcpy(words, &id, 16);
            return static_cast<size_t>(words[0] * 0x9E3779B97F4A7C15ull ^ words[1]);
        }
    };
    std::vector<KnownType> types;
    std::unordered_map<Uuid, uint32_t, UuidHash> typeIndexes;
    uint32_t lastType = 0;

    /// Index in `types` of the class named by typeID.
    uint32_t typeIndex(const Uuid& typeID)
    {
        if (lastType < types.size() && types[lastType].id == typeID)
            return lastType;
        return lookUpType(typeID);
    }
    __attribute__((noinline)) uint32_t lookUpType(const Uuid& typeID)
    {
        auto found = typeIndexes.find(typeID);
        if (found == typeIndexes.end())
        {
            const IRTTICreator* creator = RTTI::getCreator(typeID);
            types.push_back(KnownType{typeID, RTTI::getRTTI(typeID), creator,
                                      creator != nullptr ? creator->objectSize() : 0});
            found = typeIndexes.emplace(typeID, static_cast<uint32_t>(types.size() - 1)).first;
        }
        lastType = found->second;
        return lastType;
    }
    /// Forgets the classes and the notes of the read before.
    void forgetTypes()
    {
        types.clear();
        typeIndexes.clear();
        declaredClasses.clear();
        pointerNotes.clear();
    }

    // Object numbers are bounded by the data (checkNumber): all of them go to the array.
    State() { objects.setDenseLimit(SIZE_MAX); }

    /// An owning pointer of the object `owner` names the entry of number.
    streamDetail::OwnershipClaims::Fault claim(NumberedObject& entry, uint32_t number,
                                               uint32_t owner)
    {
        return claims.claim(objects, entry, number, owner, owner == rootNumber);
    }

    /// Deletes what the current cycle made and nothing has adopted yet (pointers are only stored
    /// once the first pass has passed its checks, so during the first pass nothing has), then
    /// forgets every number.
    void discardCycle(bool deleteMade)
    {
        temporaries.clear();
        if (deleteMade)
            deleteMadeObjects();
        objects.reset();
        claims.clear();
        current = 0;
        rootNumber = 0;
        owning = false;
        pointerNotes.clear();
    }

    /// Deletes the objects the current cycle made (the numbers stay).
    void deleteMadeObjects()
    {
        objects.forEach(
            [&](NumberedObject& entry, const streamDetail::NumberedDetail& more)
            {
                if (entry.kind() == ObjectKind::Provisional && more.cycle == cycle &&
                    entry.object != nullptr)
                    destroyMade(entry);
            });
    }

    void resetReader(bool deleteMade)
    {
        discardCycle(deleteMade);
        depth = 0;
        cycleInFirstPass = false;
        failedInSecondPass = false;
        reported = false;
    }
};

// ---- life cycle ----

BinaryStream::BinaryStream() : _state(new State) {}

BinaryStream::~BinaryStream()
{
    // A read whose second pass never ran made objects that nothing adopted. Otherwise the tables
    // are only freed: resetting them would allocate fresh ones just to free them again.
    if (_state->cycleInFirstPass)
    {
        _state->temporaries.clear();
        _state->deleteMadeObjects();
    }
    delete _state;
}

void BinaryStream::clear()
{
    _firstPass = true;
    _stream.clear();
    _state->numbers.clear();
    _state->resetReader(_state->cycleInFirstPass);
    _failed = false;
    _temporaryDepth = 0;
}

// ---- reports ----

bool BinaryStream::reject(const char* format, ...)
{
    if (!_failed && !_state->reported)
    {
        char text[512];
        va_list args;
        va_start(args, format);
        vsprintfSafe(text, sizeof(text), format, args);
        va_end(args);
        MVL_LOG(Log::Core, Log::Error,
                "BinaryStream: rejected data at byte " << _stream.tellg() << ": " << text);
        _state->reported = true;
    }
    _failed = true;
    // Objects made by the first pass are adopted only once the second pass reads pointers.
    if (!_firstPass && !_state->validating)
        _state->failedInSecondPass = true;
    return false;
}

bool BinaryStream::rejectTruncated()
{
    return reject("the data ends early");
}

bool BinaryStream::rejectMemory()
{
    return reject("the data asks for more than %zu bytes of memory (%zu times the %zu bytes read, "
                  "and %zu more)",
                  _budget, kMemoryPerByte, (_budget - kMemoryAllowance) / kMemoryPerByte,
                  kMemoryAllowance);
}

bool BinaryStream::rejectCount(uint32_t count)
{
    return reject("a count of %u does not fit in the %zu bytes left", count, _stream.remaining());
}

// ---- read cycles ----

// Most records are read inside another one: that much of entering and leaving is inline.
inline bool BinaryStream::enterRead()
{
    State& s = *_state;
    if (s.depth != 0 && s.depth < kMaxReadDepth)
    {
        ++s.depth;
        return !_failed;
    }
    return enterOuterRead();
}

inline void BinaryStream::leaveRead()
{
    State& s = *_state;
    if (--s.depth == 0 && _failed)
        endRejectedRead();
}

bool BinaryStream::enterOuterRead()
{
    State& s = *_state;
    if (++s.depth != 1)
        return reject("records nested deeper than %d levels", kMaxReadDepth);
    if (_firstPass)
    {
        if (!s.cycleInFirstPass)
        {
            // A new read: the previous one (if any) ended with its second pass.
            s.cycleInFirstPass = true;
            ++s.cycle;
            s.forgetTypes();
            s.claims.clear();
            s.current = 0;
            s.rootNumber = 0;
            s.owning = false;
            s.failedInSecondPass = false;
            s.reported = false;
            _failed = false;
            _charged = 0;
            _budget = _stream.remaining() * kMemoryPerByte + kMemoryAllowance;
        }
    }
    else if (s.cycleInFirstPass)
    {
        s.cycleInFirstPass = false;
        if (!_failed)
        {
            s.validating = true;
            validateFirstPass();
            s.validating = false;
        }
        s.pointerNotes.clear(); // the second pass stores the pointers
    }
    return !_failed;
}

void BinaryStream::endRejectedRead()
{
    State& s = *_state;
    // Objects made in a first pass were never handed to the target: delete them. After a
    // second-pass failure they may be adopted already and are left to their owners. The read is
    // over: the next first-pass read starts a new one (callers retry with another class).
    s.discardCycle(!s.failedInSecondPass);
    s.cycleInFirstPass = false;
}

void BinaryStream::validateFirstPass()
{
    State& s = *_state;
    if (!resolvePointerNotes())
        return;
    uint32_t faulty = 0;
    if (s.claims.checkCycles(s.objects, faulty) != streamDetail::OwnershipClaims::Fault::None)
        reject("object %u owns itself through a chain of owners", faulty);
}

bool BinaryStream::resolvePointerNotes()
{
    using Note = State::PointerNote;
    using Fault = streamDetail::OwnershipClaims::Fault;
    State& s = *_state;
    Note* notes = s.pointerNotes.begin();
    size_t count = s.pointerNotes.size();
    // Entries are fetched this many notes ahead, so that their cache misses overlap.
    constexpr size_t kAhead = 32;
    for (size_t i = 0; i < count; ++i)
    {
        if (i + kAhead < count && notes[i + kAhead].declared != Note::kResolved)
            s.objects.prefetch(notes[i + kAhead].reference.number);
        Note& note = notes[i];
        if (note.declared == Note::kResolved)
            continue;
        uint32_t number = note.reference.number;
        uint32_t owner = note.reference.owner;
        const RTTI& declared = *s.declaredClasses[note.declared];
        NumberedObject* entry = &s.objects.at(number);
        if (entry->object == nullptr)
        {
            if (!makeStandIn(number, declared, note.type))
                return false;
            entry = &s.objects.at(number);
        }
        if (owner != 0)
        {
            Fault fault = s.claim(*entry, number, owner);
            if (fault != Fault::None)
                return rejectClaim(static_cast<int>(fault), number);
        }
        if (entry->object != nullptr)
        {
            if (entry->kind() == ObjectKind::Temporary)
                return reject("object %u is a temporary value and cannot be pointed to", number);
            if (entry->record() != &declared && !entry->record()->isDerivedFrom(declared))
                return reject("object %u of type %s is referred to as %s", number,
                              entry->record()->_typeName, declared._typeName);
        }
        note.object = entry->object;
        note.declared = Note::kResolved;
    }
    return true;
}

bool BinaryStream::makeStandIn(uint32_t number, const RTTI& declared, uint32_t typeIndex)
{
    // No record gave the number an object: the pointer gets a new object of the class its record
    // names, with nothing read into it.
    State& s = *_state;
    if (typeIndex == State::PointerNote::kNoStandIn)
        return reject("math value %u is referred to but never written", number);
    const State::KnownType& type = s.types[typeIndex];
    if (type.record == nullptr || type.creator == nullptr)
    {
        warnUnregistered(type.id); // the pointer stays null
        return true;
    }
    if (type.record != &declared && !type.record->isDerivedFrom(declared))
        return reject("an object of type %s is read where %s is declared", type.record->_typeName,
                      declared._typeName);
    if (!chargeMemory(type.objectSize))
        return false;
    s.objects.addMade(number, type.creator->create(), *type.record, s.cycle, false);
    return true;
}

void BinaryStream::warnUnregistered(const Uuid& typeID)
{
    MVL_LOG(Log::Core, Log::Warning,
            typeID.getString().c_str() << " is not a registered inspectable type");
}

bool BinaryStream::checkNumber(uint32_t number)
{
    // Every numbered object has a record of at least 4 bytes with its number in the data.
    if (number > _stream.size() / 4 + 1)
        return reject("object number %u is out of range", number);
    return true;
}

bool BinaryStream::registerObject(uint32_t number, void* object, const RTTI& record)
{
    State& s = *_state;
    if (number == 0)
        return reject("an object record has the null number");
    if (!checkNumber(number))
        return false;
    NumberedObject& entry = s.objects.at(number);
    // The same object met again under its number: an object and its first member held by value
    // share an address, and so a number.
    if (entry.object == object)
        return true;
    // A first member read through a reference accessor lives in a temporary but has the address,
    // and so the number, of the object it is read into: pointers to the number mean that object.
    if (_temporaryDepth > 0 && number == s.current && entry.object != nullptr)
        return true;
    if (entry.owned())
        return reject("object %u is held by value and by an owning pointer", number);
    // Pointer records that name an object written later by value make nothing: they are
    // resolved at the end of the pass.
    if (entry.object != nullptr)
        return reject("object number %u is used by two objects", number);
    s.objects.addByValue(entry, object, record, s.cycle, _temporaryDepth > 0, s.current);
    if (s.current == 0)
        s.rootNumber = number;
    return true;
}

bool BinaryStream::claimOwnership(uint32_t number, uint32_t owner)
{
    using Fault = streamDetail::OwnershipClaims::Fault;
    Fault fault = _state->claim(_state->objects.at(number), number, owner);
    return fault == Fault::None || rejectClaim(static_cast<int>(fault), number);
}

bool BinaryStream::rejectClaim(int fault, uint32_t number)
{
    if (fault == static_cast<int>(streamDetail::OwnershipClaims::Fault::SecondOwner))
        return reject("object %u has a second owner", number);
    return reject("object %u is held by value and cannot be owned by a pointer", number);
}

// ---- object records ----

void BinaryStream::packAttributes(const RTTI& record, const void* object)
{
    State& s = *_state;
    bool firstPass = _firstPass;
    if (firstPass && s.keepingLayouts)
    {
        for (const AbstractAttribute* attribute : s.firstPassAttributesOf(record))
            attribute->pack(*this, object);
        return;
    }
    unsigned int count = 0;
    AbstractAttribute* const* attributes = s.attributesOf(record, count);
    auto pack = [&](const AbstractAttribute* attribute)
    {
        if (!firstPass || !attribute->isFirstPassInert())
            attribute->pack(*this, object);
    };
    if (attributes != nullptr)
    {
        for (AbstractAttribute* const* attribute = attributes; attribute != attributes + count;
             ++attribute)
            pack(*attribute);
        return;
    }
    for (unsigned int i = 0; i < count; ++i)
        pack(record.getAttribute(i));
}

void BinaryStream::writeObjectRecord(const RTTI& record, const void* object, bool removePending)
{
    State& s = *_state;
    NumberSlot& slot = s.numbers.insert(object);
    if (removePending && s.numbers.isPending(slot, record))
        slot.pending = 0;
    writeObjectBody(record, object, slot.number);
}

void BinaryStream::writeObjectBody(const RTTI& record, const void* object, uint32_t number)
{
    if (!_firstPass)
    {
        unsigned int count = 0;
        _state->attributesOf(record, count);
        uint32_t header[2] = {number, count};
        _stream.write(reinterpret_cast<const char*>(header), sizeof(header));
    }
    packAttributes(record, object);
}

void BinaryStream::writeObjectPasses(const RTTI& record, const void* object)
{
    bool outer = _state->startKeepingLayouts();
    _firstPass = true;
    writeObjectRecord(record, object, true);
    _firstPass = false;
    writeObjectRecord(record, object, true);
    _firstPass = true;
    _state->stopKeepingLayouts(outer);
}

void BinaryStream::writePointerRecord(const RTTI& record, const void* pointer)
{
    State& s = *_state;
    if (_firstPass)
    {
        if (pointer == nullptr)
            return;
        bool inserted = false;
        NumberSlot& slot = s.numbers.insert(pointer, inserted);
        if (!inserted)
            return;
        slot.pending = s.numbers.pendingMark(record);
        packAttributes(record, pointer);
        return;
    }
    if (pointer == nullptr)
    {
        writeU32(0);
        return;
    }
    NumberSlot& slot = s.numbers.insert(pointer);
    uint32_t number = slot.number;
    bool writeInline = s.numbers.isPending(slot, record);
    if (writeInline)
        slot.pending = 0; // written here, by value
    char header[4 + 16 + 1];
    std::memcpy(header, &number, 4);
    std::memcpy(header + 4, &record._typeID, 16);
    header[20] = writeInline ? 1 : 0;
    _stream.write(header, sizeof(header));
    if (writeInline)
        writeObjectBody(record, pointer, number);
}

bool BinaryStream::readObjectRecord(const RTTI& record, void* object)
{
    bool ok = enterRead() && readObjectBody(record, object, 0);
    leaveRead();
    return ok && !_failed;
}

bool BinaryStream::rejectAttributesCount(const RTTI& record, unsigned int count,
                                         uint32_t attributesCount)
{
    // The data was written with another attribute list: the caller may try the file-version
    // class whose list matches.
    assertFailedOutput("rtti.getAttributesCount() == attributesCount", __FILE__, "read", __LINE__,
                       "the Inspectable object of type : %s passed as an argument to "
                       "BinaryStream::read has a different attributes count, %lu, than the "
                       "one being read from the stream, %lu",
                       record._typeName, static_cast<unsigned long>(count),
                       static_cast<unsigned long>(attributesCount));
    _state->reported = true;
    return reject("attribute count mismatch");
}

bool BinaryStream::readObjectPasses(const RTTI& record, void* object)
{
    State& s = *_state;
    bool outer = s.startKeepingLayouts();
    size_t start = getPosition();
    // Only a read that starts here (not one whose first pass a caller drove by hand) can note
    // every pointer it reads.
    bool whole = s.depth == 0 && !s.cycleInFirstPass;
    s.notingPointers = whole;
    s.secondPassNeeded = false;
    _firstPass = true;
    bool ok = readObjectRecord(record, object);
    s.notingPointers = false;
    _firstPass = false;
    if (ok && whole && !s.secondPassNeeded)
    {
        ok = finishWithoutSecondPass();
    }
    else if (ok)
    {
        _stream.seekg(start);
        ok = readObjectRecord(record, object);
    }
    _firstPass = true;
    s.pointerNotes.clear();
    if (!ok)
    {
        _stream.clear();
        _stream.seekg(start);
    }
    s.stopKeepingLayouts(outer);
    return ok;
}

bool BinaryStream::finishWithoutSecondPass()
{
    // What the second pass would do on the same bytes: check what the first pass found, then
    // store the pointers; its reads of the values would store what the first pass stored. The
    // read position is already past the object, where the second pass would leave it.
    State& s = *_state;
    s.cycleInFirstPass = false;
    s.validating = true;
    validateFirstPass();
    s.validating = false;
    if (_failed)
    {
        s.discardCycle(true);
        return false;
    }
    for (const State::PointerNote& note : s.pointerNotes)
        if (note.slot != nullptr)
            std::memcpy(note.slot, &note.object, sizeof(void*));
    s.pointerNotes.clear();
    return true;
}

namespace
{

/// memcpy of a run of scalars, with the usual sizes copied inline.
inline void copyRaw(char* to, const char* from, size_t size)
{
    switch (size)
    {
    case 4:
        std::memcpy(to, from, 4);
        return;
    case 8:
        std::memcpy(to, from, 8);
        return;
    case 12:
        std::memcpy(to, from, 12);
        return;
    case 16:
        std::memcpy(to, from, 16);
        return;
    default:
        std::memcpy(to, from, size);
    }
}

} // namespace

bool BinaryStream::readObjectBody(const RTTI& record, void* object, uint32_t expectedNumber)
{
    uint32_t number = 0;
    if (!readU32(number))
        return false;
    if (expectedNumber != 0)
    {
        // The pointee of a pointer record, which registered it.
        if (number != expectedNumber)
            return reject("object record %u where the pointer record named %u", number,
                          expectedNumber);
    }
    else if (_firstPass && !registerObject(number, object, record))
    {
        return false;
    }
    uint32_t attributesCount = 0;
    if (!readU32(attributesCount))
        return false;
    unsigned int count = 0;
    AbstractAttribute* const* attributes = _state->attributesOf(record, count);
    if (count != attributesCount)
        return rejectAttributesCount(record, count, attributesCount);
    State& s = *_state;
    bool noting = _firstPass && s.notingPointers;
    uint32_t outerCurrent = s.current;
    bool outerOwning = s.owning;
    s.current = expectedNumber != 0 ? expectedNumber : number;
    auto unpack = [&](const AbstractAttribute* attribute)
    {
        // A setter, or a descriptor of the host's, expects the second pass.
        if (noting && !attribute->isReadInPlace())
            s.secondPassNeeded = true;
        s.owning = attribute->isOwning();
        attribute->unpack(*this, object);
        return !_failed;
    };
    bool ok = true;
    if (s.keepingLayouts)
    {
        const State::ReadPlan& plan = s.readPlanOf(record);
        char* base = static_cast<char*>(object);
        for (const State::ReadStep& step : plan.steps)
        {
            if (step.pointee != nullptr)
            {
                // What the descriptor's unpack does for an X* member (readPointer).
                s.owning = step.attribute->isOwning();
                void* pointee = nullptr;
                void* slot = base + step.offset;
                if (!readPointerRecord(*step.pointee, pointee, slot) || _failed)
                {
                    ok = false;
                    break;
                }
                if (!_firstPass)
                    std::memcpy(slot, &pointee, sizeof(void*));
                continue;
            }
            if (step.runBytes == 0)
            {
                if (!unpack(step.attribute))
                {
                    ok = false;
                    break;
                }
                continue;
            }
            if (_stream.remaining() >= step.runBytes && _stream.good())
            {
                const char* bytes = _stream.readPointer();
                const State::RawCopy* copy = plan.copies.data() + step.firstCopy;
                for (const State::RawCopy* end = copy + step.copies; copy != end; ++copy)
                {
                    copyRaw(base + copy->offset, bytes, copy->size);
                    bytes += copy->size;
                }
                _stream.skip(step.runBytes);
                continue;
            }
            // Too few bytes left: each member as its descriptor reads it, up to the one that
            // fails.
            for (uint32_t i = 0; ok && i < step.attributes; ++i)
                ok = unpack(attributes[step.first + i]);
            if (!ok)
                break;
        }
    }
    else if (attributes != nullptr)
    {
        for (AbstractAttribute* const* attribute = attributes;
             ok && attribute != attributes + count; ++attribute)
            ok = unpack(*attribute);
    }
    else
    {
        for (unsigned int i = 0; ok && i < count; ++i)
            ok = unpack(record.getAttribute(i));
    }
    s.current = outerCurrent;
    s.owning = outerOwning;
    return ok;
}

// ---- pointer records ----

// Inline in readPointerRecord, its only caller.
inline bool BinaryStream::readPointerBody(const RTTI& record, void*& object, void* slot)
{
    State& s = *_state;
    uint32_t number = 0;
    if (!readU32(number))
        return false;
    if (number == 0)
    {
        if (_firstPass)
            s.noteResolved(slot, nullptr);
        return true;
    }
    char tail[16 + 1] = {};
    if (!readBytes(tail, sizeof(tail)))
        return false;
    unsigned char inlineFlag = static_cast<unsigned char>(tail[16]);
    if (inlineFlag > 1)
        return reject("pointer record with inline flag %u", inlineFlag);
    if (!checkNumber(number))
        return false;
    Uuid typeID;
    std::memcpy(&typeID, tail, 16);

    if (!_firstPass)
    {
        NumberedObject* known = s.objects.find(number);
        object = known != nullptr ? known->object : nullptr;
        if (object != nullptr && inlineFlag == 1)
            return readObjectBody(record, object, number);
        return true;
    }

    if (inlineFlag == 0)
    {
        // An object read before or after: checked once the pass is over.
        s.noteReference(slot, number, record, s.typeIndex(typeID));
        return true;
    }
    // The object's data follows: make it, of the class the record names.
    if (s.objects.at(number).object != nullptr)
        return reject("object %u is written twice", number);
    const State::KnownType& type = s.types[s.typeIndex(typeID)];
    if (type.record == nullptr || type.creator == nullptr)
    {
        warnUnregistered(typeID);
        return reject("the data of an object of an unregistered type cannot be skipped");
    }
    if (type.record != &record && !type.record->isDerivedFrom(record))
        return reject("an object of type %s is read where %s is declared", type.record->_typeName,
                      record._typeName);
    if (!chargeMemory(type.objectSize))
        return false;
    void* made = type.creator->create();
    s.objects.addMade(number, made, *type.record, s.cycle, true);
    if (s.owning && !claimOwnership(number, s.current))
        return false;
    s.noteResolved(slot, made);
    return readObjectBody(record, made, number);
}

bool BinaryStream::readPointerRecord(const RTTI& record, void*& object, void* slot)
{
    object = nullptr;
    bool ok = enterRead() && readPointerBody(record, object, slot);
    leaveRead();
    if (!ok || _failed)
    {
        object = nullptr;
        return false;
    }
    return true;
}

// ---- math-value pointer records ----

void BinaryStream::writeMathPointer(const void* value, BuiltinType type, unsigned int floatCount)
{
    (void)type;
    if (_firstPass)
        return;
    State& s = *_state;
    if (value == nullptr)
    {
        const char header[5] = {0, 0, 0, 0, 0};
        _stream.write(header, sizeof(header));
        return;
    }
    bool inserted = false;
    NumberSlot& slot = s.numbers.insert(value, inserted);
    char header[5];
    std::memcpy(header, &slot.number, 4);
    header[4] = inserted ? 1 : 0;
    _stream.write(header, sizeof(header));
    if (inserted)
        _stream.write(static_cast<const char*>(value), 4 * floatCount);
}

bool BinaryStream::readMathPointer(void*& value, BuiltinType type, unsigned int floatCount,
                                   void* slot)
{
    value = nullptr;
    bool ok = enterRead() && readMathPointerBody(value, type, floatCount, slot);
    leaveRead();
    if (!ok || _failed)
    {
        value = nullptr;
        return false;
    }
    return true;
}

bool BinaryStream::readMathPointerBody(void*& value, BuiltinType type, unsigned int floatCount,
                                       void* slot)
{
    State& s = *_state;
    char header[5] = {};
    if (!readBytes(header, sizeof(header)))
        return false;
    uint32_t number = 0;
    std::memcpy(&number, header, 4);
    unsigned char inlineFlag = static_cast<unsigned char>(header[4]);
    if (inlineFlag > 1 || (number == 0 && inlineFlag != 0))
        return reject("math value pointer record with inline flag %u", inlineFlag);
    if (number == 0)
    {
        if (_firstPass)
            s.noteResolved(slot, nullptr);
        return true;
    }
    if (!checkNumber(number))
        return false;
    const RTTI* record = builtinRTTISlot(type);
    if (record == nullptr)
        return reject("math value types are not registered");

    if (!_firstPass)
    {
        NumberedObject* entry = s.objects.find(number);
        value = entry != nullptr ? entry->object : nullptr;
        if (value != nullptr && inlineFlag == 1)
            return readBytes(value, 4 * floatCount);
        return true;
    }

    if (inlineFlag == 0)
    {
        s.noteReference(slot, number, *record, State::PointerNote::kNoStandIn);
        return true;
    }
    if (s.objects.at(number).object != nullptr)
        return reject("math value %u is written twice", number);
    const IRTTICreator& creator = mathCreator(type);
    if (!chargeMemory(creator.objectSize()))
        return false;
    void* made = creator.create();
    s.objects.addMade(number, made, *record, s.cycle, true);
    if (s.owning && !claimOwnership(number, s.current))
        return false;
    s.noteResolved(slot, made);
    return readBytes(made, 4 * floatCount);
}

// ---- temporaries of reference accessors ----

void BinaryStream::pushTemporary(void* value, TemporaryDestroyer destroy)
{
    _state->temporaries.push(value, destroy);
}

void* BinaryStream::popTemporary(TemporaryDestroyer destroy)
{
    void* value = _state->temporaries.pop(destroy);
    if (value == nullptr)
        reject("the second pass reads other values than the first");
    return value;
}

// ---- strings ----

void BinaryCodec<MvlString>::write(BinaryStream& stream, const MvlString& value)
{
    if (stream._firstPass)
        return;
    uint32_t length = static_cast<uint32_t>(value.length());
    stream._stream.write(reinterpret_cast<const char*>(&length), 4);
    stream._stream.write(value.c_str(), length);
}

bool BinaryCodec<MvlString>::read(BinaryStream& stream, MvlString& value)
{
    uint32_t length = 0;
    if (!stream.readCount(length, 1))
        return false;
    const char* bytes = stream._stream.readPointer();
    // What assign does, without copying the old text into the exact new buffer first.
    if (value.capacity() < static_cast<size_t>(length) + 1)
        value = MvlString(bytes, length);
    else
        value.assign(bytes, length);
    return stream._stream.skip(length);
}

// ---- files and buffers ----

bool BinaryStream::importFrom(const char* fileName)
{
    MVL_ASSERT(FileDir::exist(fileName));
    _stream.reset();
    _failed = false;
    std::ifstream file(fileName, std::ios::in | std::ios::binary);
    return file.is_open() && _stream.appendFrom(file);
}

void BinaryStream::importFrom(const unsigned char* buffer, unsigned long length)
{
    MVL_ASSERT(buffer != NULL);
    _stream.reset();
    _failed = false;
    _stream.write(reinterpret_cast<const char*>(buffer), length);
}

bool BinaryStream::exportTo(const char* fileName) const
{
    std::ofstream file(fileName, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!file.is_open())
        return false;
    return _stream.writeTo(file);
}

} // namespace mvl
