// BinaryStream: graphs of reflected objects to compact bytes and back, in two passes, with
// objects numbered and written once, inline at their first reference.
#pragma once

#include "mvlCore/math/types/mvlQuaternion.h"
#include "mvlCore/math/types/mvlVector2.h"
#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/math/types/mvlVector4.h"
#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/containers/mvlMap.h"
#include "mvlCore/system/inspection/mvlRTTI.h"
#include "mvlCore/system/inspection/mvlUuid.h"
#include "mvlCore/system/serialization/mvlByteStream.h"
#include "mvlCore/system/serialization/mvlStreamTraits.h"
#include "mvlCore/system/utils/mvlString.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace mvl
{

template <typename T, typename Enable = void> struct BinaryCodec;

// Members used only inside the library: called directly there, not through the symbol table.
#define MVL_STREAM_INTERNAL __attribute__((visibility("hidden")))
// Rare branches of the reader, kept out of its inner loop.
#define MVL_STREAM_COLD __attribute__((visibility("hidden"), noinline, cold))

/// Writes and reads object graphs in the binary format (see README.md in this folder).
///
/// Writing object o of class X: `writeObject(o)` (or, by hand, `write(o, true)` with `_firstPass`
/// true, then again with it false), then take the bytes from `_stream` or `exportTo`. Reading:
/// put the bytes in (`importFrom`, or append to `_stream`), then `readObject(o)`; it returns false
/// for data that does not belong to X or is damaged, leaving o destructible and the objects the
/// read made deleted. After a successful read the read position is just past the object's data.
///
/// Object numbers, the pending list and the reader's objects live as long as the stream (or until
/// clear()); use a new stream, or clear(), for each top-level object. One thread at a time;
/// several streams may be used at once on different threads.
class MVL_API BinaryStream
{
public:
    /// The bytes. Callers may append to it, read it out or move its read position.
    ByteStream _stream;
    /// True during the first pass of a write or read; callers switch it between the passes.
    bool _firstPass = true;

    BinaryStream();
    ~BinaryStream();
    BinaryStream(const BinaryStream&) = delete;
    BinaryStream& operator=(const BinaryStream&) = delete;

    /// Back to the first pass with empty object maps, pending list and temporaries; clears the
    /// fail state of `_stream` and of the last read, not the bytes.
    void clear();

    // ---- whole objects, both passes ----

    /// Appends the object record of `object` and of everything it reaches.
    template <typename T> void writeObject(const T& object)
    {
        writeObjectPasses(*classRecordForWrite<T>(), &object);
    }
    /// Reads one object record into `object` from the read position. False when the data is
    /// damaged or belongs to another class (reported in the log): `object` stays destructible,
    /// the objects the read made are deleted, and the read position is back where it was, so
    /// the caller may try another class. When every attribute met is a plain member, the
    /// pointers the first pass noted are stored without reading the bytes a second time.
    template <typename T> bool readObject(T& object)
    {
        const RTTI* record = classRecordForRead<T>();
        return record != nullptr && readObjectPasses(*record, &object);
    }

    // ---- records (one pass each; the caller drives the passes) ----

    /// Object record of an object held by value; `removePending` takes it off the pending list.
    template <typename T> void write(const T& object, bool removePending)
    {
        writeObjectRecord(*classRecordForWrite<T>(), &object, removePending);
    }
    /// Pointer record (X* and const X*): the pointee is written in full at its first reference.
    template <typename T> void write(const T* pointer)
    {
        writePointerRecord(*classRecordForWrite<T>(), pointer);
    }
    template <typename T> void write(const Array<T*>& pointers) { writeValue(pointers); }
    template <typename K, typename V> void write(const MvlMap<K, V>& map) { writeValue(map); }

    /// Reads an object record into `object`. False when rejected.
    template <typename T> bool read(T& object)
    {
        const RTTI* record = classRecordForRead<T>();
        return record != nullptr && readObjectRecord(*record, &object);
    }
    /// Reads a pointer record. The pointer is set in the second pass only (the first pass makes
    /// and numbers the objects). The object made is of the class the data names, derived from T.
    template <typename T> bool read(T*& pointer) { return readPointer(pointer); }
    template <typename T> bool read(const T*& pointer) { return readPointer(pointer); }

    // ---- values ----

    /// Any member type with an encoding (BinaryCodec); nothing is written in the first pass.
    template <typename T> void writeValue(const T& value) { BinaryCodec<T>::write(*this, value); }
    /// Any member type with an encoding; read in both passes. False when rejected.
    template <typename T> bool readValue(T& value) { return BinaryCodec<T>::read(*this, value); }

    void write(bool value) { writeValue(value); }
    void write(int value) { writeValue(value); }
    void write(unsigned int value) { writeValue(value); }
    void write(float value) { writeValue(value); }
    void write(const Uuid& value) { writeBytes(&value, sizeof(Uuid)); }
    void write(const MvlString& value) { writeValue(value); }
    void write(const Vector2& value) { writeValue(value); }
    void write(const Vector3& value) { writeValue(value); }
    void write(const Vector4& value) { writeValue(value); }
    void write(const Quaternion& value) { writeValue(value); }
    bool read(bool& value) { return readValue(value); }
    bool read(int& value) { return readValue(value); }
    bool read(unsigned int& value) { return readValue(value); }
    bool read(float& value) { return readValue(value); }
    bool read(Uuid& value) { return readBytes(&value, sizeof(Uuid)); }
    bool read(MvlString& value) { return readValue(value); }
    bool read(Vector2& value) { return readValue(value); }
    bool read(Vector3& value) { return readValue(value); }
    bool read(Vector4& value) { return readValue(value); }
    bool read(Quaternion& value) { return readValue(value); }

    /// Math-value pointer records: number, inline flag, and the floats at the first reference.
    void write(const Vector2* value) { writeValue(value); }
    void write(const Vector3* value) { writeValue(value); }
    void write(const Vector4* value) { writeValue(value); }
    void write(const Quaternion* value) { writeValue(value); }
    bool read(Vector2*& value) { return readValue(value); }
    bool read(Vector3*& value) { return readValue(value); }
    bool read(Vector4*& value) { return readValue(value); }
    bool read(Quaternion*& value) { return readValue(value); }
    bool read(const Vector2*& value) { return readValue(value); }
    bool read(const Vector3*& value) { return readValue(value); }
    bool read(const Vector4*& value) { return readValue(value); }
    bool read(const Quaternion*& value) { return readValue(value); }

    /// Appends n raw bytes, in either pass.
    void write(const char* bytes, unsigned int n) { _stream.write(bytes, n); }
    /// Reads n raw bytes. False when fewer remain.
    bool read(char* bytes, unsigned int n) { return readBytes(bytes, n); }

    // ---- files and buffers ----

    /// Replaces the bytes by the whole file (fatal assertion when it does not exist). Object maps
    /// stay as they are. False when the file cannot be read.
    bool importFrom(const char* fileName);
    /// Replaces the bytes by `length` bytes of `buffer` (fatal assertion when buffer is null).
    void importFrom(const unsigned char* buffer, unsigned long length);
    /// Writes the bytes from the read position to the end into the file (truncated first). False
    /// when the file cannot be opened or written; nothing else is reported.
    bool exportTo(const char* fileName) const;
    /// Read position of `_stream`.
    size_t getPosition() const { return _stream.tellg(); }
    /// Number of bytes held.
    size_t getLength() const { return _stream.tellp(); }

    /// True when the current read was rejected (damaged data, wrong class). A new read cycle (the
    /// next first-pass read after a second pass), clear() or importFrom resets it.
    bool hasFailed() const { return _failed; }

    // ---- building blocks of the encodings (used by BinaryCodec and the descriptors) ----

    /// Appends bytes in the second pass only.
    void writeBytes(const void* bytes, size_t n)
    {
        if (!_firstPass)
            _stream.write(static_cast<const char*>(bytes), n);
    }
    void writeU32(uint32_t value) { writeBytes(&value, 4); }
    /// Reads bytes (both passes); truncated data rejects the read.
    bool readBytes(void* bytes, size_t n)
    {
        if (_failed)
            return false;
        if (!_stream.read(static_cast<char*>(bytes), n))
            return rejectTruncated();
        return true;
    }
    bool readU32(uint32_t& value) { return readBytes(&value, 4); }
    /// Reads a count of elements that take at least `minBytesPerElement` each; a count that the
    /// bytes left cannot hold rejects the read (it would only allocate for damaged data).
    bool readCount(uint32_t& count, size_t minBytesPerElement)
    {
        if (!readU32(count))
            return false;
        if (minBytesPerElement != 0 && count > _stream.remaining() / minBytesPerElement)
            return rejectCount(count);
        return true;
    }
    /// Memory a read may take for what it makes (container elements, map entries, objects made
    /// for pointer records): kMemoryPerByte times the bytes it is given, plus kMemoryAllowance.
    /// Counts are bounded by the bytes left, but nested containers would each claim the same
    /// bytes again; this bound holds for the read as a whole.
    static constexpr size_t kMemoryPerByte = 64;
    static constexpr size_t kMemoryAllowance = size_t(1) << 20;
    /// Counts bytes the read is about to allocate; false (the read rejected) past its budget.
    bool chargeMemory(size_t bytes)
    {
        _charged += bytes;
        return _charged <= _budget || rejectMemory();
    }

    /// Rejects the read: logs the message (the first of a read only) and fails it.
    bool reject(const char* format, ...) __attribute__((format(printf, 2, 3)));

    void writeObjectRecord(const RTTI& record, const void* object, bool removePending);
    void writePointerRecord(const RTTI& record, const void* pointer);
    bool readObjectRecord(const RTTI& record, void* object);
    /// Reads a pointer record declared as `record`; `object` is the object it resolves to (null
    /// in the first pass). `slot` is the pointer that receives `object` in the second pass when
    /// it is the member's own storage, else null (see readObject).
    bool readPointerRecord(const RTTI& record, void*& object, void* slot = nullptr);
    /// Math-value pointer records; `type` names the value type, `floatCount` its floats, `slot`
    /// as for readPointerRecord.
    void writeMathPointer(const void* value, BuiltinType type, unsigned int floatCount);
    bool readMathPointer(void*& value, BuiltinType type, unsigned int floatCount,
                         void* slot = nullptr);

    /// Values read through reference accessors: made and queued in the first pass, handed back
    /// in the same order in the second. `destroy` deletes one; a queued value is deleted by the
    /// stream when the read fails or the stream goes away.
    using TemporaryDestroyer = void (*)(void*);
    void pushTemporary(void* value, TemporaryDestroyer destroy);
    /// The oldest queued value, now owned by the caller; null (and the read rejected) when the
    /// queue is empty or its oldest value was made for another type.
    void* popTemporary(TemporaryDestroyer destroy);
    /// Objects read between these calls live in a temporary: pointers must not refer to them.
    void beginTemporary() { ++_temporaryDepth; }
    void endTemporary() { --_temporaryDepth; }

private:
    template <typename T> static const RTTI* classRecordForWrite()
    {
        const RTTI* record = RTTIAccessor<std::remove_cv_t<T>>::getClassRTTI();
        MVL_ASSERT_MSG(record != nullptr, "the class written is not registered");
        return record;
    }
    template <typename T> const RTTI* classRecordForRead()
    {
        const RTTI* record = RTTIAccessor<std::remove_cv_t<T>>::getClassRTTI();
        if (record == nullptr)
            reject("the class read is not registered");
        return record;
    }
    template <typename P> bool readPointer(P& pointer)
    {
        using T = std::remove_cv_t<std::remove_pointer_t<P>>;
        const RTTI* record = classRecordForRead<T>();
        void* object = nullptr;
        if (record == nullptr || !readPointerRecord(*record, object, &pointer))
            return false;
        if (!_firstPass)
            pointer = static_cast<T*>(object);
        return true;
    }
    bool rejectTruncated();
    bool rejectCount(uint32_t count);
    __attribute__((noinline, cold)) bool rejectMemory();
    /// Both passes of writeObject.
    void writeObjectPasses(const RTTI& record, const void* object);
    /// Both passes of readObject; the second one is replaced by storing the pointers the first
    /// one noted when every member it met is read in place.
    bool readObjectPasses(const RTTI& record, void* object);
    MVL_STREAM_INTERNAL bool finishWithoutSecondPass();
    // Read cycles: the outermost record read of a first pass starts one; the first record read
    // of the second pass checks what the first pass found; a rejected read is cleaned up when
    // its outermost record returns.
    MVL_STREAM_INTERNAL bool enterRead();
    MVL_STREAM_INTERNAL void leaveRead();
    MVL_STREAM_COLD bool enterOuterRead();
    MVL_STREAM_COLD void endRejectedRead();
    MVL_STREAM_INTERNAL void validateFirstPass();
    MVL_STREAM_INTERNAL bool resolvePointerNotes();
    MVL_STREAM_COLD bool makeStandIn(uint32_t number, const RTTI& declared, uint32_t typeIndex);
    MVL_STREAM_COLD void warnUnregistered(const Uuid& typeID);
    MVL_STREAM_INTERNAL bool checkNumber(uint32_t number);
    MVL_STREAM_INTERNAL bool registerObject(uint32_t number, void* object, const RTTI& record);
    MVL_STREAM_INTERNAL bool claimOwnership(uint32_t number, uint32_t owner);
    /// Reports a fault of OwnershipClaims::claim (given as its value).
    MVL_STREAM_COLD bool rejectClaim(int fault, uint32_t number);
    MVL_STREAM_INTERNAL void writeObjectBody(const RTTI& record, const void* object,
                                             uint32_t number);
    MVL_STREAM_INTERNAL void packAttributes(const RTTI& record, const void* object);
    MVL_STREAM_INTERNAL bool readObjectBody(const RTTI& record, void* object,
                                            uint32_t expectedNumber);
    MVL_STREAM_INTERNAL bool readPointerBody(const RTTI& record, void*& object, void* slot);
    MVL_STREAM_COLD bool rejectAttributesCount(const RTTI& record, unsigned int count,
                                               uint32_t attributesCount);
    MVL_STREAM_INTERNAL bool readMathPointerBody(void*& value, BuiltinType type,
                                                 unsigned int floatCount, void* slot);

    struct State;
    State* _state;
    bool _failed = false;
    int _temporaryDepth = 0;
    size_t _charged = 0;
    size_t _budget = SIZE_MAX;
};

namespace binaryDetail
{

/// Scalars stored as their raw bytes (bool has its own codec).
template <typename T>
constexpr bool kRawScalar = std::is_arithmetic<T>::value && !std::is_same<T, bool>::value;

} // namespace binaryDetail

/// Reflected class held by value: an object record.
template <typename T, typename Enable> struct BinaryCodec
{
    static_assert(streamDetail::IsReflected<T>::value,
                  "this member type has no binary encoding (not a reflected class)");
    static constexpr size_t kMinBytes = 8;
    static void write(BinaryStream& stream, const T& value) { stream.write(value, true); }
    static bool read(BinaryStream& stream, T& value) { return stream.read(value); }
};

/// Integers and floats: their bytes, little-endian.
template <typename T> struct BinaryCodec<T, std::enable_if_t<binaryDetail::kRawScalar<T>>>
{
    static constexpr size_t kMinBytes = sizeof(T);
    static void write(BinaryStream& stream, const T& value)
    {
        stream.writeBytes(&value, sizeof(T));
    }
    static bool read(BinaryStream& stream, T& value) { return stream.readBytes(&value, sizeof(T)); }
};

/// bool: one byte, 0 or 1 (any other byte reads as true).
template <> struct BinaryCodec<bool>
{
    static constexpr size_t kMinBytes = 1;
    static void write(BinaryStream& stream, const bool& value)
    {
        unsigned char byte = value ? 1 : 0;
        stream.writeBytes(&byte, 1);
    }
    static bool read(BinaryStream& stream, bool& value)
    {
        unsigned char byte = 0;
        if (!stream.readBytes(&byte, 1))
            return false;
        value = byte != 0;
        return true;
    }
};

/// Uuid: its 16 stored bytes.
template <> struct BinaryCodec<Uuid>
{
    static constexpr size_t kMinBytes = 16;
    static void write(BinaryStream& stream, const Uuid& value) { stream.writeBytes(&value, 16); }
    static bool read(BinaryStream& stream, Uuid& value) { return stream.readBytes(&value, 16); }
};

/// MvlString: u32 length without terminator, then the bytes.
template <> struct MVL_API BinaryCodec<MvlString>
{
    static constexpr size_t kMinBytes = 4;
    static void write(BinaryStream& stream, const MvlString& value);
    static bool read(BinaryStream& stream, MvlString& value);
};

/// Vector2/3/4, Quaternion: 2, 3 or 4 floats from x (a Vector3 writes x, y, z only).
template <typename T> struct BinaryCodec<T, std::enable_if_t<streamDetail::MathValue<T>::value>>
{
    static constexpr unsigned int kFloats = streamDetail::MathValue<T>::floats;
    static constexpr size_t kMinBytes = 4 * kFloats;
    static void write(BinaryStream& stream, const T& value)
    {
        stream.writeBytes(&value.x, kMinBytes);
    }
    static bool read(BinaryStream& stream, T& value)
    {
        return stream.readBytes(&value.x, kMinBytes);
    }
};

/// X* and const X* of a reflected class: a pointer record. Reading sets the pointer in the
/// second pass only.
template <typename T>
struct BinaryCodec<T*, std::enable_if_t<!streamDetail::MathValue<std::remove_cv_t<T>>::value>>
{
    static constexpr size_t kMinBytes = 4;
    static void write(BinaryStream& stream, T* const& value) { stream.write(value); }
    static bool read(BinaryStream& stream, T*& value) { return stream.read(value); }
};

/// Vector2* … Quaternion*: a math-value pointer record.
template <typename T>
struct BinaryCodec<T*, std::enable_if_t<streamDetail::MathValue<std::remove_cv_t<T>>::value>>
{
    using Value = std::remove_cv_t<T>;
    static constexpr size_t kMinBytes = 5;
    static void write(BinaryStream& stream, T* const& value)
    {
        stream.writeMathPointer(value, streamDetail::MathValue<Value>::type,
                                streamDetail::MathValue<Value>::floats);
    }
    static bool read(BinaryStream& stream, T*& value)
    {
        void* resolved = nullptr;
        if (!stream.readMathPointer(resolved, streamDetail::MathValue<Value>::type,
                                    streamDetail::MathValue<Value>::floats, &value))
            return false;
        if (!stream._firstPass)
            value = static_cast<Value*>(resolved);
        return true;
    }
};

namespace binaryDetail
{

/// Shared element loop of PODArray and Array: u32 count, then the elements.
template <typename Container, typename T> struct ArrayCodec
{
    static constexpr size_t kMinBytes = 4;

    static void write(BinaryStream& stream, const Container& array)
    {
        stream.writeU32(static_cast<uint32_t>(array.size()));
        if constexpr (kRawScalar<T>)
            stream.writeBytes(array.data(), array.size() * sizeof(T));
        else
            for (const T& element : array)
                BinaryCodec<T>::write(stream, element);
    }

    static bool read(BinaryStream& stream, Container& array)
    {
        uint32_t count = 0;
        if (!stream.readCount(count, BinaryCodec<T>::kMinBytes))
            return false;
        if (stream._firstPass)
        {
            // Sized once, in the first pass: objects read into the elements are numbered by
            // address, and the second pass must find them where they are.
            if (!stream.chargeMemory(size_t(count) * sizeof(T)))
                return false;
            array.clear();
            array.resize(count);
            if constexpr (std::is_pointer<T>::value)
                for (T& element : array)
                    element = nullptr;
        }
        else if (array.size() != count)
        {
            return stream.reject("array of %u elements read as %u in the second pass",
                                 static_cast<unsigned int>(array.size()), count);
        }
        if constexpr (kRawScalar<T>)
            return stream.readBytes(array.data(), count * sizeof(T));
        for (T& element : array)
            if (!BinaryCodec<T>::read(stream, element))
                return false;
        return true;
    }
};

} // namespace binaryDetail

/// PODArray<T>: u32 count, then the elements.
template <typename T> struct BinaryCodec<PODArray<T>> : binaryDetail::ArrayCodec<PODArray<T>, T>
{
};

/// Array<T>: u32 count, then the elements.
template <typename T> struct BinaryCodec<Array<T>> : binaryDetail::ArrayCodec<Array<T>, T>
{
};

/// std::pair<K, V>: the first member, then the second.
template <typename K, typename V> struct BinaryCodec<std::pair<K, V>>
{
    static constexpr size_t kMinBytes = BinaryCodec<K>::kMinBytes + BinaryCodec<V>::kMinBytes;
    static void write(BinaryStream& stream, const std::pair<K, V>& value)
    {
        BinaryCodec<K>::write(stream, value.first);
        BinaryCodec<V>::write(stream, value.second);
    }
    static bool read(BinaryStream& stream, std::pair<K, V>& value)
    {
        return BinaryCodec<K>::read(stream, value.first) &&
               BinaryCodec<V>::read(stream, value.second);
    }
};

/// MvlMap<K, V>: u32 entry count, then per entry in key order the key and the value.
template <typename K, typename V> struct BinaryCodec<MvlMap<K, V>>
{
    // A key is read into a local before it is looked up: objects or pointers in it would be
    // numbered, or stored, at an address that is gone once the entry is made.
    static_assert(streamDetail::IsInert<K>::value, "map keys must be plain values");
    static constexpr size_t kMinBytes = 4;
    static void write(BinaryStream& stream, const MvlMap<K, V>& map)
    {
        stream.writeU32(static_cast<uint32_t>(map.size()));
        for (auto entry = map.begin(); entry != map.end(); ++entry)
        {
            BinaryCodec<K>::write(stream, entry->key());
            BinaryCodec<V>::write(stream, entry->value());
        }
    }
    static bool read(BinaryStream& stream, MvlMap<K, V>& map)
    {
        uint32_t count = 0;
        if (!stream.readCount(count, BinaryCodec<K>::kMinBytes + BinaryCodec<V>::kMinBytes))
            return false;
        if (stream._firstPass)
            map.clear();
        // An entry is a tree node: the key, the value, links and colour.
        constexpr size_t kEntryBytes = sizeof(K) + sizeof(V) + 4 * sizeof(void*);
        for (uint32_t i = 0; i < count; ++i)
        {
            K key{};
            if (!BinaryCodec<K>::read(stream, key) ||
                (stream._firstPass && !stream.chargeMemory(kEntryBytes)))
                return false;
            // A writer never repeats a key; a repeated one would read over the same value twice.
            bool present = map.contains(key);
            if (stream._firstPass == present)
                return stream.reject(stream._firstPass ? "map key repeated"
                                                       : "map key missing in the second pass");
            if (!BinaryCodec<V>::read(stream, map[key]))
                return false;
        }
        return true;
    }
};

} // namespace mvl
