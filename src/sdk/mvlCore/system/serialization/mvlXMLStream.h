// XMLStream: graphs of reflected objects to DataItem trees (printed as XML) and back, in two
// passes, with objects numbered and written once, matched to members by element name.
#pragma once

#include "mvlCore/math/types/mvlQuaternion.h"
#include "mvlCore/math/types/mvlVector2.h"
#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/math/types/mvlVector4.h"
#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/containers/mvlMap.h"
#include "mvlCore/system/dataItem/mvlDataItem.h"
#include "mvlCore/system/inspection/mvlRTTI.h"
#include "mvlCore/system/serialization/mvlStreamTraits.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace mvl
{

template <typename T, typename Enable = void> struct XMLCodec;

/// Writes and reads object graphs in the XML document form (see README.md in this folder).
///
/// Writing object o of class X: `pack(stream._root, o)` adds a "morvelObject" element holding o;
/// then `exportTo(file)` (or print `_root` with XMLDataFileParser). Reading: `importFrom(file)`
/// (or fill `_root`), then `unpack(stream._root, o)`: it reads the first child of the root whose
/// "typeName" names X or a class derived from X. Members are matched by element name: a member
/// missing from the document keeps its value, an element naming no member is skipped with a
/// warning. unpack returns false when no child matches or the document is rejected (damaged
/// content, reported in the log); o then stays destructible and the objects the read made are
/// deleted.
///
/// Object numbers and the reader's objects live as long as the stream (or until clear()): use a
/// stream per document. One thread at a time; several streams may be used at once.
class MVL_API XMLStream
{
public:
    /// The document root, named "XMLSerialization". Callers add attributes (a file version),
    /// pack objects into it and unpack from it.
    DataItem _root;
    /// True during the first pass of a write or read; pack and unpack switch it.
    bool _firstPass = true;
    /// Number of the next pointer element read without a "pointerID".
    int32_t _nextDefaultID = kFirstDefaultID;

    static constexpr int32_t kFirstDefaultID = 1000000;
    /// Attribute names of vector components: "x", "y", "z", "w".
    static const char* dimensionName[4];
    /// Sets dimensionName[3] back to "w".
    static void init();

    XMLStream();
    ~XMLStream();
    XMLStream(const XMLStream&) = delete;
    XMLStream& operator=(const XMLStream&) = delete;

    /// Back to the first pass with empty object numbers, pending set and reader's objects; the
    /// root item and the default number stay.
    void clear();

    // ---- whole objects, both passes ----

    /// Appends to parent a "morvelObject" element holding object and everything it reaches.
    template <typename T> void pack(DataItem& parent, const T& object)
    {
        DataItem& child = parent.addChild();
        child.setName("morvelObject");
        _firstPass = true;
        write(child, object, false);
        _firstPass = false;
        write(child, object, false);
        _firstPass = true;
        if (!child.hasAttribute("typeName"))
            child.addAttribute("typeName", classRecordForWrite<T>()->_typeName);
    }

    /// Reads into object the first child of parent whose "typeName" (T's type name when absent)
    /// names T or a class derived from T. False when none does or the read is rejected.
    template <typename T> bool unpack(const DataItem& parent, T& object)
    {
        _failed = false;
        const RTTI* record = classRecordForRead<T>();
        if (record == nullptr)
            return false;
        const DataItem* child = findObjectElement(parent, *record);
        if (child == nullptr)
            return false;
        _firstPass = true;
        bool ok = read(*child, object);
        _nextDefaultID = kFirstDefaultID;
        _firstPass = false;
        if (ok)
            ok = read(*child, object);
        if (ok)
            dropUnclaimedObjects();
        _nextDefaultID = kFirstDefaultID;
        _firstPass = true;
        return ok;
    }

    // ---- elements (one pass each; pack and unpack drive the passes) ----

    /// Object element: "pointerID" and one child element per attribute of T's record.
    template <typename T> void write(DataItem& item, const T& object, bool removePending)
    {
        writeObjectElement(*classRecordForWrite<T>(), item, &object, removePending);
    }
    /// Pointer element: "pointerID", and the pointee's attribute elements at its first reference.
    template <typename T> void write(DataItem& item, const T* pointer)
    {
        writePointerElement(*classRecordForWrite<T>(), item, pointer);
    }
    template <typename T> void write(DataItem& item, const Array<T>& array)
    {
        writeValue(item, array);
    }
    template <typename T> void write(DataItem& item, const PODArray<T>& array)
    {
        writeValue(item, array);
    }
    template <typename K, typename V> void write(DataItem& item, const MvlMap<K, V>& map)
    {
        writeValue(item, map);
    }
    template <typename K, typename V> void write(DataItem& item, const std::pair<K, V>& pair)
    {
        writeValue(item, pair);
    }

    /// Reads an object element into object. False when rejected.
    template <typename T> bool read(const DataItem& item, T& object)
    {
        const RTTI* record = classRecordForRead<std::remove_cv_t<T>>();
        return record != nullptr && readObjectElement(*record, item, &object);
    }
    /// Reads a pointer element. The pointer is set in the second pass only (the first pass makes
    /// and numbers the objects). The object made is of the class the element's "typeName" names
    /// (T when absent), which must derive from T.
    template <typename T> bool read(const DataItem& item, T*& pointer)
    {
        return readPointer(item, pointer);
    }
    template <typename T> bool read(const DataItem& item, const T*& pointer)
    {
        return readPointer(item, pointer);
    }
    template <typename K, typename V> bool read(const DataItem& item, MvlMap<K, V>& map)
    {
        return readValue(item, map);
    }
    template <typename K, typename V> bool read(const DataItem& item, std::pair<K, V>& pair)
    {
        return readValue(item, pair);
    }

    // ---- values ----

    /// Any member type with an XML form (XMLCodec): fills item, the element of the member.
    template <typename T> void writeValue(DataItem& item, const T& value)
    {
        XMLCodec<T>::write(*this, item, value);
    }
    /// Any member type with an XML form; read in both passes. False when rejected.
    template <typename T> bool readValue(const DataItem& item, T& value)
    {
        return XMLCodec<T>::read(*this, item, value);
    }

    void write(DataItem& item, const Vector2& value) { writeValue(item, value); }
    void write(DataItem& item, const Vector3& value) { writeValue(item, value); }
    void write(DataItem& item, const Vector4& value) { writeValue(item, value); }
    void write(DataItem& item, const Quaternion& value) { writeValue(item, value); }
    bool read(const DataItem& item, Vector2& value) { return readValue(item, value); }
    bool read(const DataItem& item, Vector3& value) { return readValue(item, value); }
    bool read(const DataItem& item, Vector4& value) { return readValue(item, value); }
    bool read(const DataItem& item, Quaternion& value) { return readValue(item, value); }

    /// Math-value pointers: "pointerID", with the components at the first reference.
    void write(DataItem& item, const Vector2* value) { writeValue(item, value); }
    void write(DataItem& item, const Vector3* value) { writeValue(item, value); }
    void write(DataItem& item, const Vector4* value) { writeValue(item, value); }
    void write(DataItem& item, const Quaternion* value) { writeValue(item, value); }
    bool read(const DataItem& item, Vector2*& value) { return readValue(item, value); }
    bool read(const DataItem& item, Vector3*& value) { return readValue(item, value); }
    bool read(const DataItem& item, Vector4*& value) { return readValue(item, value); }
    bool read(const DataItem& item, Quaternion*& value) { return readValue(item, value); }
    bool read(const DataItem& item, const Vector2*& value) { return readValue(item, value); }
    bool read(const DataItem& item, const Vector3*& value) { return readValue(item, value); }
    bool read(const DataItem& item, const Vector4*& value) { return readValue(item, value); }
    bool read(const DataItem& item, const Quaternion*& value) { return readValue(item, value); }

    // ---- files ----

    /// Replaces the root item's content, attributes and children by the file's root element
    /// (which also gives the root its name). False, with the reason reported and the root left
    /// empty, when the file is missing, unreadable or rejected by XMLDataFileParser; never throws.
    bool importFrom(const char* fileName);
    /// Writes the root item: 0 on success, 1 when the file cannot be opened or written.
    int exportTo(const char* fileName) const;

    /// True when the current read was rejected. The next unpack (or clear) resets it.
    bool hasFailed() const { return _failed; }

    // ---- building blocks of the XML forms (used by XMLCodec and the descriptors) ----

    void writeObjectElement(const RTTI& record, DataItem& item, const void* object,
                            bool removePending);
    void writePointerElement(const RTTI& record, DataItem& item, const void* pointer);
    bool readObjectElement(const RTTI& record, const DataItem& item, void* object);
    /// Reads a pointer element declared as record; object is what it resolves to (null in the
    /// first pass).
    bool readPointerElement(const RTTI& record, const DataItem& item, void*& object);
    /// Math-value pointer elements; type names the value type, floats its components.
    void writeMathPointer(DataItem& item, const float* value, BuiltinType type,
                          unsigned int floats);
    bool readMathPointer(const DataItem& item, void*& value, BuiltinType type, unsigned int floats);
    /// Vector components as attributes x, y (, z (, w)); read from them, or from children of
    /// those names holding "value" (the older layout).
    void writeComponents(DataItem& item, const float* components, unsigned int count);
    void readComponents(const DataItem& item, float* components, unsigned int count);
    /// The "value" attribute of a string element; a missing one rejects the read.
    bool readString(const DataItem& item, MvlString& value);
    /// Position of an "element" child: its "index" attribute, else its position; an index at or
    /// past size rejects the read (false).
    bool entryIndex(const DataItem& entry, unsigned int position, size_t size, unsigned int& index);
    /// The two children of a pair element, ordered key (index 0) first; a missing one rejects.
    bool pairChildren(const DataItem& item, const DataItem*& first, const DataItem*& second);
    /// Rejects the read: reports the message (the first of a read only) and fails it.
    bool reject(const char* condition, const char* format, ...)
        __attribute__((format(printf, 3, 4)));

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
            reject("record != NULL", "the class read is not registered");
        return record;
    }
    template <typename P> bool readPointer(const DataItem& item, P& pointer)
    {
        using T = std::remove_cv_t<std::remove_pointer_t<P>>;
        const RTTI* record = classRecordForRead<T>();
        void* object = nullptr;
        if (record == nullptr || !readPointerElement(*record, item, object))
            return false;
        if (!_firstPass)
            pointer = static_cast<T*>(object);
        return true;
    }
    const DataItem* findObjectElement(const DataItem& parent, const RTTI& record) const;
    bool enterRead();
    void leaveRead();
    void validateFirstPass();
    /// Reads the attribute elements of item into object; `number` is the object's number when
    /// the caller registered it already (0: from item's "pointerID").
    bool readObjectBody(const RTTI& record, const DataItem& item, void* object, uint32_t number);
    bool claimOwnership(uint32_t number);
    // Log lines kept out of the reading frames, which nest once per element level.
    __attribute__((noinline, cold)) static void warnUnexpected(const DataItem& child,
                                                               const DataItem& item);
    __attribute__((noinline, cold)) static void warnUnregistered(const char* typeName);
    bool readPointerBody(const RTTI& record, const DataItem& item, void*& object);
    bool readMathPointerBody(const DataItem& item, void*& value, BuiltinType type,
                             unsigned int floats);
    uint32_t nextPointerNumber(const DataItem& item);
    /// After both passes of unpack: deletes the objects made for pointers that none received.
    void dropUnclaimedObjects();

    struct State;
    State* _state;
    bool _failed = false;
    int _temporaryDepth = 0;
};

namespace xmlDetail
{

/// Scalars written as a "value" attribute in the data-item text form.
template <typename T>
constexpr bool kScalar = std::is_same<T, bool>::value || std::is_same<T, int>::value ||
                         std::is_same<T, unsigned int>::value || std::is_same<T, float>::value;

/// The first component of a math value (its floats follow contiguously).
template <typename T> const float* components(const T& value)
{
    return &value.x;
}
template <typename T> float* components(T& value)
{
    return &value.x;
}

} // namespace xmlDetail

/// Reflected class held by value: the element is the object element.
template <typename T, typename Enable> struct XMLCodec
{
    static_assert(streamDetail::IsReflected<T>::value,
                  "this member type has no XML form (not a reflected class)");
    static constexpr bool kWritesInFirstPass = true;
    static void write(XMLStream& stream, DataItem& item, const T& value)
    {
        stream.write(item, value, false);
    }
    static bool read(XMLStream& stream, const DataItem& item, T& value)
    {
        return stream.read(item, value);
    }
};

/// bool, int, unsigned int, float: attribute "value". A missing or unreadable value keeps the
/// member's value.
template <typename T> struct XMLCodec<T, std::enable_if_t<xmlDetail::kScalar<T>>>
{
    static constexpr bool kWritesInFirstPass = false;
    static void write(XMLStream& stream, DataItem& item, const T& value)
    {
        if (!stream._firstPass)
            item.addAttribute("value", value);
    }
    static bool read(XMLStream&, const DataItem& item, T& value)
    {
        value = item.getAttribute<T>("value", value);
        return true;
    }
};

/// MvlString: attribute "value", required.
template <> struct XMLCodec<MvlString>
{
    static constexpr bool kWritesInFirstPass = false;
    static void write(XMLStream& stream, DataItem& item, const MvlString& value)
    {
        if (!stream._firstPass)
            item.addAttribute("value", value);
    }
    static bool read(XMLStream& stream, const DataItem& item, MvlString& value)
    {
        return stream.readString(item, value);
    }
};

/// Vector2/3/4, Quaternion: attributes "x", "y" (, "z" (, "w")).
template <typename T> struct XMLCodec<T, std::enable_if_t<streamDetail::MathValue<T>::value>>
{
    static constexpr bool kWritesInFirstPass = false;
    static constexpr unsigned int kFloats = streamDetail::MathValue<T>::floats;
    static void write(XMLStream& stream, DataItem& item, const T& value)
    {
        if (!stream._firstPass)
            stream.writeComponents(item, xmlDetail::components(value), kFloats);
    }
    static bool read(XMLStream& stream, const DataItem& item, T& value)
    {
        stream.readComponents(item, xmlDetail::components(value), kFloats);
        return true;
    }
};

/// X* and const X* of a reflected class: the element is the pointer element. Reading sets the
/// pointer in the second pass only.
template <typename T>
struct XMLCodec<T*, std::enable_if_t<!streamDetail::MathValue<std::remove_cv_t<T>>::value>>
{
    static constexpr bool kWritesInFirstPass = true;
    static void write(XMLStream& stream, DataItem& item, T* const& value)
    {
        stream.write(item, value);
    }
    static bool read(XMLStream& stream, const DataItem& item, T*& value)
    {
        return stream.read(item, value);
    }
};

/// Vector2* … Quaternion*: "pointerID", and the components at the first reference.
template <typename T>
struct XMLCodec<T*, std::enable_if_t<streamDetail::MathValue<std::remove_cv_t<T>>::value>>
{
    using Value = std::remove_cv_t<T>;
    static constexpr bool kWritesInFirstPass = false;
    static void write(XMLStream& stream, DataItem& item, T* const& value)
    {
        stream.writeMathPointer(item, value != nullptr ? xmlDetail::components(*value) : nullptr,
                                streamDetail::MathValue<Value>::type,
                                streamDetail::MathValue<Value>::floats);
    }
    static bool read(XMLStream& stream, const DataItem& item, T*& value)
    {
        void* resolved = nullptr;
        if (!stream.readMathPointer(item, resolved, streamDetail::MathValue<Value>::type,
                                    streamDetail::MathValue<Value>::floats))
            return false;
        if (!stream._firstPass)
            value = static_cast<Value*>(resolved);
        return true;
    }
};

namespace xmlDetail
{

/// Shared entry loop of PODArray and Array: one "element" child per entry, with "index".
template <typename Container, typename T> struct ArrayCodec
{
    static constexpr bool kWritesInFirstPass = XMLCodec<T>::kWritesInFirstPass;

    static void write(XMLStream& stream, DataItem& item, const Container& array)
    {
        if (stream._firstPass)
        {
            // Nothing is added now; objects and pointers are numbered.
            if constexpr (kWritesInFirstPass)
                for (const T& entry : array)
                    XMLCodec<T>::write(stream, item, entry);
            return;
        }
        item.reserveChildren(item.getChildrenCount() + array.size());
        for (size_t i = 0; i < array.size(); ++i)
        {
            DataItem& element = item.addChild();
            element.setName("element");
            element.addAttribute("index", static_cast<unsigned int>(i));
            XMLCodec<T>::write(stream, element, array[i]);
        }
    }

    static bool read(XMLStream& stream, const DataItem& item, Container& array)
    {
        unsigned int count = item.getChildrenCount();
        if (stream._firstPass)
        {
            // Sized once, in the first pass: objects read into the entries are numbered by
            // address, and the second pass must find them where they are.
            array.clear();
            array.resize(count);
            if constexpr (std::is_trivially_default_constructible<T>::value)
                for (T& entry : array)
                    entry = T(); // zero numbers, false, null pointers: PODArray leaves them unset
        }
        else if (array.size() != count)
        {
            return stream.reject("array.size() == count",
                                 "array of %u entries read as %u in the second pass",
                                 static_cast<unsigned int>(array.size()), count);
        }
        // Entries stand at their positions unless an "index" says otherwise; from the first one
        // that does, the entries taken are marked, so that none is read twice.
        std::vector<bool> taken;
        for (unsigned int i = 0; i < count; ++i)
        {
            const DataItem& entry = item.getChildAt(i);
            unsigned int index = 0;
            if (!stream.entryIndex(entry, i, array.size(), index))
                return false;
            if (stream._firstPass && (index != i || !taken.empty()))
            {
                if (taken.empty())
                    taken.assign(count, false), std::fill(taken.begin(), taken.begin() + i, true);
                if (taken[index])
                    return stream.reject("indexUnique", "array entry %u given twice", index);
                taken[index] = true;
            }
            if (!XMLCodec<T>::read(stream, entry, array[index]))
                return false;
        }
        return true;
    }
};

} // namespace xmlDetail

/// PODArray<T>: one "element" child per entry.
template <typename T> struct XMLCodec<PODArray<T>> : xmlDetail::ArrayCodec<PODArray<T>, T>
{
};

/// Array<T>: one "element" child per entry.
template <typename T> struct XMLCodec<Array<T>> : xmlDetail::ArrayCodec<Array<T>, T>
{
};

/// std::pair<K, V>: two children "element", index 0 holding the first member, 1 the second.
template <typename K, typename V> struct XMLCodec<std::pair<K, V>>
{
    static constexpr bool kWritesInFirstPass =
        XMLCodec<K>::kWritesInFirstPass || XMLCodec<V>::kWritesInFirstPass;

    static void write(XMLStream& stream, DataItem& item, const std::pair<K, V>& pair)
    {
        if (stream._firstPass)
        {
            if constexpr (kWritesInFirstPass)
            {
                XMLCodec<K>::write(stream, item, pair.first);
                XMLCodec<V>::write(stream, item, pair.second);
            }
            return;
        }
        item.reserveChildren(item.getChildrenCount() + 2);
        DataItem& first = item.addChild();
        first.setName("element");
        first.addAttribute("index", 0u);
        XMLCodec<K>::write(stream, first, pair.first);
        DataItem& second = item.addChild();
        second.setName("element");
        second.addAttribute("index", 1u);
        XMLCodec<V>::write(stream, second, pair.second);
    }

    static bool read(XMLStream& stream, const DataItem& item, std::pair<K, V>& pair)
    {
        const DataItem* first = nullptr;
        const DataItem* second = nullptr;
        return stream.pairChildren(item, first, second) &&
               XMLCodec<K>::read(stream, *first, pair.first) &&
               XMLCodec<V>::read(stream, *second, pair.second);
    }
};

/// MvlMap<K, V>: one "element" child per entry in key order, holding the key and the value as
/// a pair does.
template <typename K, typename V> struct XMLCodec<MvlMap<K, V>>
{
    static constexpr bool kWritesInFirstPass = XMLCodec<std::pair<K, V>>::kWritesInFirstPass;

    static void write(XMLStream& stream, DataItem& item, const MvlMap<K, V>& map)
    {
        if (stream._firstPass)
        {
            if constexpr (kWritesInFirstPass)
                for (auto entry = map.begin(); entry != map.end(); ++entry)
                {
                    XMLCodec<K>::write(stream, item, entry->key());
                    XMLCodec<V>::write(stream, item, entry->value());
                }
            return;
        }
        item.reserveChildren(item.getChildrenCount() + map.size());
        for (auto entry = map.begin(); entry != map.end(); ++entry)
        {
            DataItem& element = item.addChild();
            element.setName("element");
            element.reserveChildren(2);
            DataItem& first = element.addChild();
            first.setName("element");
            first.addAttribute("index", 0u);
            XMLCodec<K>::write(stream, first, entry->key());
            DataItem& second = element.addChild();
            second.setName("element");
            second.addAttribute("index", 1u);
            XMLCodec<V>::write(stream, second, entry->value());
        }
    }

    static bool read(XMLStream& stream, const DataItem& item, MvlMap<K, V>& map)
    {
        if (stream._firstPass)
            map.clear();
        for (unsigned int i = 0, count = item.getChildrenCount(); i < count; ++i)
        {
            const DataItem* keyItem = nullptr;
            const DataItem* valueItem = nullptr;
            if (!stream.pairChildren(item.getChildAt(i), keyItem, valueItem))
                return false;
            K key{};
            if (!XMLCodec<K>::read(stream, *keyItem, key))
                return false;
            // A writer never repeats a key; a repeated one would read over the same value twice.
            bool present = map.contains(key);
            if (stream._firstPass == present)
                return stream.reject("map key unique", stream._firstPass
                                                           ? "map key repeated"
                                                           : "map key missing in the second pass");
            if (!XMLCodec<V>::read(stream, *valueItem, map[key]))
                return false;
        }
        return true;
    }
};

} // namespace mvl
