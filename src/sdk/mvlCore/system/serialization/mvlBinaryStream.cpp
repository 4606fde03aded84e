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

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <fstream>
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
    std::vector<std::pair<uint32_t, const RTTI*>> extraRequirements;
    std::vector<uint32_t> requiredThisCycle;
    std::vector<uint32_t> createdThisCycle;
    streamDetail::TemporaryQueue temporaries;
    int depth = 0;
    uint32_t cycle = 0;
    bool cycleInFirstPass = false;
    bool failedInSecondPass = false;
    bool validating = false;
    bool reported = false;

    // Last type identifier resolved by a pointer record.
    Uuid cachedTypeID;
    const RTTI* cachedRecord = nullptr;
    const IRTTICreator* cachedCreator = nullptr;

    // Object numbers are bounded by the data (checkNumber): all of them go to the array.
    State() { objects.setDenseLimit(SIZE_MAX); }

    /// Notes that a pointer record declared `record` for number. Returns false when the object
    /// registered there can no longer change and is not a `record`.
    bool require(uint32_t number, const RTTI& record)
    {
        NumberedObject& entry = objects.at(number);
        // A stand-in made by this read can still be replaced by the object written by value.
        bool replaceable =
            entry.kind == ObjectKind::Provisional && !entry.filled && entry.cycle == cycle;
        bool settled =
            entry.object != nullptr && !replaceable && entry.kind != ObjectKind::Temporary;
        if (settled)
            return entry.record->isDerivedFrom(record);
        // Checked once the first pass has seen everything.
        if (entry.required == nullptr)
        {
            entry.required = &record;
            requiredThisCycle.push_back(number);
        }
        else if (entry.required != &record)
        {
            extraRequirements.emplace_back(number, &record);
        }
        return true;
    }

    /// Deletes what the current cycle made and nothing has adopted yet (pointers are only set in
    /// the second pass, so during the first pass nothing has), then forgets every number.
    void discardCycle(bool deleteMade)
    {
        temporaries.clear();
        if (deleteMade)
        {
            for (uint32_t number : createdThisCycle)
            {
                NumberedObject& entry = objects[number];
                if (entry.kind == ObjectKind::Provisional && entry.cycle == cycle &&
                    entry.object != nullptr)
                    destroyMade(entry);
            }
        }
        objects.reset();
        extraRequirements.clear();
        requiredThisCycle.clear();
        createdThisCycle.clear();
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
    // A read whose second pass never ran made objects that nothing adopted.
    _state->resetReader(_state->cycleInFirstPass);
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

bool BinaryStream::rejectCount(uint32_t count)
{
    return reject("a count of %u does not fit in the %zu bytes left", count, _stream.remaining());
}

// ---- read cycles ----

bool BinaryStream::enterRead()
{
    State& s = *_state;
    if (++s.depth != 1)
    {
        if (s.depth > kMaxReadDepth)
            return reject("records nested deeper than %d levels", kMaxReadDepth);
        return !_failed;
    }
    if (_firstPass)
    {
        if (!s.cycleInFirstPass)
        {
            // A new read: the previous one (if any) ended with its second pass.
            s.cycleInFirstPass = true;
            ++s.cycle;
            s.requiredThisCycle.clear();
            s.createdThisCycle.clear();
            s.failedInSecondPass = false;
            s.reported = false;
            _failed = false;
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
    }
    return !_failed;
}

void BinaryStream::leaveRead()
{
    State& s = *_state;
    if (--s.depth != 0 || !_failed)
        return;
    // Objects made in a first pass were never handed to the target: delete them. After a
    // second-pass failure they may be adopted already and are left to their owners. The read is
    // over: the next first-pass read starts a new one (callers retry with another class).
    s.discardCycle(!s.failedInSecondPass);
    s.cycleInFirstPass = false;
}

void BinaryStream::validateFirstPass()
{
    State& s = *_state;
    auto check = [&](uint32_t number, const RTTI* required) -> bool
    {
        const NumberedObject& entry = s.objects[number];
        if (entry.object == nullptr)
            return true; // resolves to null
        if (entry.kind == ObjectKind::Temporary)
            return reject("object %u is a temporary value and cannot be pointed to", number);
        if (!entry.record->isDerivedFrom(*required))
            return reject("object %u of type %s is referred to as %s", number,
                          entry.record->_typeName, required->_typeName);
        return true;
    };
    for (uint32_t number : s.requiredThisCycle)
        if (!check(number, s.objects[number].required))
            return;
    for (const auto& requirement : s.extraRequirements)
        if (!check(requirement.first, requirement.second))
            return;
    // Checked: these objects cannot change any more (later reads cannot replace them).
    for (uint32_t number : s.requiredThisCycle)
        s.objects[number].required = nullptr;
    s.requiredThisCycle.clear();
    s.extraRequirements.clear();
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
    if (entry.object == object)
        return true; // the pointee of a pointer record, registered by that record
    if (entry.object != nullptr)
    {
        // A pointer record met before the object was written by value made a stand-in; the
        // object read now replaces it. Anything else means two objects claim one number.
        if (entry.kind != ObjectKind::Provisional || entry.filled || entry.cycle != s.cycle)
            return reject("object number %u is used by two objects", number);
        destroyMade(entry);
    }
    entry.object = object;
    entry.record = &record;
    entry.cycle = s.cycle;
    entry.kind = _temporaryDepth > 0 ? ObjectKind::Temporary : ObjectKind::ByValue;
    entry.filled = true;
    return true;
}

// ---- object records ----

namespace
{

void packAttributes(BinaryStream& stream, const RTTI& record, const void* object)
{
    bool firstPass = stream._firstPass;
    if (record._baseClasses.empty())
    {
        for (const AbstractAttribute* attribute : record._attributes)
            if (!firstPass || !attribute->isFirstPassInert())
                attribute->pack(stream, object);
        return;
    }
    unsigned int count = record.getAttributesCount();
    for (unsigned int i = 0; i < count; ++i)
    {
        const AbstractAttribute* attribute = record.getAttribute(i);
        if (!firstPass || !attribute->isFirstPassInert())
            attribute->pack(stream, object);
    }
}

} // namespace

void BinaryStream::writeObjectRecord(const RTTI& record, const void* object, bool removePending)
{
    State& s = *_state;
    bool inserted = false;
    NumberSlot& slot = s.numbers.insert(object, inserted);
    if (inserted)
        slot.number = s.numbers.nextNumber() - 1;
    if (removePending && s.numbers.isPending(slot, record))
        slot.pending = 0;
    writeObjectBody(record, object, slot.number);
}

void BinaryStream::writeObjectBody(const RTTI& record, const void* object, uint32_t number)
{
    if (!_firstPass)
    {
        uint32_t header[2] = {number, record.getAttributesCount()};
        _stream.write(reinterpret_cast<const char*>(header), sizeof(header));
    }
    packAttributes(*this, record, object);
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
        slot.number = s.numbers.nextNumber() - 1;
        slot.pending = s.numbers.pendingMark(record);
        packAttributes(*this, record, pointer);
        return;
    }
    if (pointer == nullptr)
    {
        writeU32(0);
        return;
    }
    bool inserted = false;
    NumberSlot& slot = s.numbers.insert(pointer, inserted);
    if (inserted) // the graph changed between the passes; keep the numbers unique anyway
        slot.number = s.numbers.nextNumber() - 1;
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

bool BinaryStream::readObjectBody(const RTTI& record, void* object, uint32_t expectedNumber)
{
    uint32_t number = 0;
    if (!readU32(number))
        return false;
    if (expectedNumber != 0 && number != expectedNumber)
        return reject("object record %u where the pointer record named %u", number, expectedNumber);
    if (_firstPass && !registerObject(number, object, record))
        return false;
    uint32_t attributesCount = 0;
    if (!readU32(attributesCount))
        return false;
    unsigned int count = record.getAttributesCount();
    if (count != attributesCount)
    {
        // The data was written with another attribute list: the caller may try the file-version
        // class whose list matches.
        assertFailedOutput("rtti.getAttributesCount() == attributesCount", __FILE__, "read",
                           __LINE__,
                           "the Inspectable object of type : %s passed as an argument to "
                           "BinaryStream::read has a different attributes count, %lu, than the "
                           "one being read from the stream, %lu",
                           record._typeName, static_cast<unsigned long>(count),
                           static_cast<unsigned long>(attributesCount));
        _state->reported = true;
        return reject("attribute count mismatch");
    }
    if (record._baseClasses.empty())
    {
        for (const AbstractAttribute* attribute : record._attributes)
        {
            attribute->unpack(*this, object);
            if (_failed)
                return false;
        }
        return true;
    }
    for (unsigned int i = 0; i < count; ++i)
    {
        record.getAttribute(i)->unpack(*this, object);
        if (_failed)
            return false;
    }
    return true;
}

// ---- pointer records ----

bool BinaryStream::readPointerRecord(const RTTI& record, void*& object)
{
    object = nullptr;
    bool ok = enterRead() && readPointerBody(record, object);
    leaveRead();
    if (!ok || _failed)
    {
        object = nullptr;
        return false;
    }
    return true;
}

bool BinaryStream::readPointerBody(const RTTI& record, void*& object)
{
    State& s = *_state;
    uint32_t number = 0;
    if (!readU32(number))
        return false;
    if (number == 0)
        return true;
    char tail[16 + 1] = {};
    if (!readBytes(tail, sizeof(tail)))
        return false;
    Uuid typeID;
    std::memcpy(&typeID, tail, 16);
    unsigned char inlineFlag = static_cast<unsigned char>(tail[16]);
    if (inlineFlag > 1)
        return reject("pointer record with inline flag %u", inlineFlag);
    if (!checkNumber(number))
        return false;

    if (!_firstPass)
    {
        NumberedObject* entry = s.objects.find(number);
        object = entry != nullptr ? entry->object : nullptr;
        if (object != nullptr && inlineFlag == 1)
            return readObjectBody(record, object, number);
        return true;
    }

    if (s.objects.find(number) != nullptr)
    {
        // The data of an object is written once; a second copy would be read over the first.
        if (inlineFlag == 1)
            return reject("object %u is written twice", number);
        if (!s.require(number, record))
            return reject("object %u is not a %s", number, record._typeName);
        return true;
    }
    if (s.cachedRecord == nullptr || !(s.cachedTypeID == typeID))
    {
        s.cachedTypeID = typeID;
        s.cachedRecord = RTTI::getRTTI(typeID);
        s.cachedCreator = RTTI::getCreator(typeID);
    }
    if (s.cachedRecord == nullptr || s.cachedCreator == nullptr)
    {
        MVL_LOG(Log::Core, Log::Warning,
                typeID.getString().c_str() << " is not a registered inspectable type");
        if (inlineFlag == 1)
            return reject("the data of an object of an unregistered type cannot be skipped");
        // The pointer stays null, unless an object gets this number later in the first pass.
        s.require(number, record);
        return true;
    }
    if (!s.cachedRecord->isDerivedFrom(record))
        return reject("an object of type %s is read where %s is declared",
                      s.cachedRecord->_typeName, record._typeName);

    void* made = s.cachedCreator->create();
    NumberedObject& entry = s.objects.at(number);
    entry.object = made;
    entry.record = s.cachedRecord;
    entry.cycle = s.cycle;
    entry.kind = ObjectKind::Provisional;
    entry.filled = inlineFlag == 1;
    s.createdThisCycle.push_back(number);
    if (inlineFlag == 1)
        return readObjectBody(record, made, number);
    // A stand-in: the object written by value later may replace it, so check that one too.
    s.require(number, record);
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
    if (inserted)
        slot.number = s.numbers.nextNumber() - 1;
    char header[5];
    std::memcpy(header, &slot.number, 4);
    header[4] = inserted ? 1 : 0;
    _stream.write(header, sizeof(header));
    if (inserted)
        _stream.write(static_cast<const char*>(value), 4 * floatCount);
}

bool BinaryStream::readMathPointer(void*& value, BuiltinType type, unsigned int floatCount)
{
    value = nullptr;
    bool ok = enterRead() && readMathPointerBody(value, type, floatCount);
    leaveRead();
    if (!ok || _failed)
    {
        value = nullptr;
        return false;
    }
    return true;
}

bool BinaryStream::readMathPointerBody(void*& value, BuiltinType type, unsigned int floatCount)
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
        return true;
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

    if (s.objects.find(number) != nullptr)
    {
        if (inlineFlag == 1)
            return reject("math value %u is written twice", number);
        if (!s.require(number, *record))
            return reject("object %u is not a %s", number, record->_typeName);
        return true;
    }
    if (inlineFlag == 0)
        return reject("math value %u is referred to before its data", number);
    const IRTTICreator& creator = mathCreator(type);
    void* made = creator.create();
    NumberedObject& entry = s.objects.at(number);
    entry.object = made;
    entry.record = record;
    entry.cycle = s.cycle;
    entry.kind = ObjectKind::Provisional;
    entry.filled = true;
    s.createdThisCycle.push_back(number);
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
    value.assign(stream._stream.readPointer(), length);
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
