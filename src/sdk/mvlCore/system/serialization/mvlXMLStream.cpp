// XMLStream: object numbering and pending objects, object and pointer elements, the reader's
// object table and its checks, vector components, and document files.
#include "mvlCore/system/serialization/mvlXMLStream.h"

#include "mvlCore/system/debug/mvlAssert.h"
#include "mvlCore/system/inspection/mvlAbstractAttributeT.h"
#include "mvlCore/system/log/mvlLog.h"
#include "mvlCore/system/serialization/mvlObjectStreamPrivate.h"
#include "mvlCore/system/xml/mvlXMLDataFileParser.h"

#include <cstdarg>
#include <cstring>
#include <exception>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace mvl
{

using streamDetail::NumberedObject;
using streamDetail::NumberSlot;
using streamDetail::ObjectKind;

namespace
{

/// Deepest nesting of elements a read follows. Documents read from files nest at most
/// XMLDataFileParser::kMaxElementDepth; trees built by hand could otherwise nest until the stack
/// ends.
constexpr int kMaxReadDepth = 1000;

// Packs every attribute of record (bases first) into item, one child element each in the second
// pass; the first pass only follows objects and pointers.
void packAttributes(XMLStream& stream, const RTTI& record, DataItem& item, const void* object)
{
    unsigned int count = record.getAttributesCount();
    if (!stream._firstPass)
        item.reserveChildren(item.getChildrenCount() + count);
    for (unsigned int i = 0; i < count; ++i)
    {
        const AbstractAttribute* attribute =
            record._baseClasses.empty() ? record._attributes[i] : record.getAttribute(i);
        if (stream._firstPass)
        {
            attribute->pack(stream, item, object);
            continue;
        }
        DataItem& child = item.addChild();
        child.setName(attribute->getName());
        attribute->pack(stream, child, object);
    }
}

} // namespace

const char* XMLStream::dimensionName[4] = {"x", "y", "z", "w"};

void XMLStream::init()
{
    dimensionName[3] = "w";
}

struct XMLStream::State
{
    // Writer: numbers by address (null is 0), with the pending mark of pointees not written yet.
    streamDetail::PointerNumberTable numbers;

    // Reader.
    streamDetail::NumberedObjectTable objects;
    streamDetail::ClassRequirements requirements;
    std::vector<uint32_t> createdThisCycle;
    streamDetail::TemporaryQueue temporaries;
    /// Pointer elements whose content the first pass read: the second pass reads the same ones.
    std::unordered_set<const DataItem*> contentRead;
    /// Number of the object made for a pointer whose content is being read (0: none), and the
    /// numbers registered by value inside such content, by the made object's number: they name
    /// memory of that object, and are forgotten when it is replaced.
    uint32_t contentOwner = 0;
    std::unordered_multimap<uint32_t, uint32_t> registeredInside;
    int depth = 0;
    uint32_t cycle = 0;
    bool cycleInFirstPass = false;
    bool reported = false;

    // Last class made for a pointer element.
    const RTTI* cachedRecord = nullptr;
    const IRTTICreator* cachedCreator = nullptr;

    /// A stand-in made by this read can still be replaced by the object read by value, unless
    /// its own content is being read.
    bool replaceable(const NumberedObject& entry) const
    {
        return entry.kind == ObjectKind::Provisional && entry.cycle == cycle && !entry.reading;
    }

    /// Notes that a pointer element declared record for number. False when the object registered
    /// there can no longer change and is not a record.
    bool require(uint32_t number, const RTTI& record)
    {
        NumberedObject& entry = objects.at(number);
        bool settled =
            entry.object != nullptr && !replaceable(entry) && entry.kind != ObjectKind::Temporary;
        if (settled)
            return entry.record->isDerivedFrom(record);
        // Checked once the first pass has seen everything.
        requirements.note(entry, number, record);
        return true;
    }

    /// Registers an object read by value. A number that already names another object keeps it,
    /// unless that is a stand-in made for a pointer, which is deleted and replaced: pointers to
    /// the number then mean the object read by value (an object and its first member share an
    /// address, so the writer gives both one number; the outer one is registered first).
    void registerByValue(uint32_t number, void* object, const RTTI& record, bool temporary)
    {
        NumberedObject& entry = objects.at(number);
        if (entry.object == object)
            return;
        if (entry.object != nullptr)
        {
            if (!replaceable(entry))
                return;
            streamDetail::destroyMade(entry);
            forgetRegisteredInside(number);
        }
        if (contentOwner != 0 && !temporary)
            registeredInside.emplace(contentOwner, number);
        entry.object = object;
        entry.record = &record;
        entry.cycle = cycle;
        entry.kind = temporary ? ObjectKind::Temporary : ObjectKind::ByValue;
        entry.filled = true;
        entry.reading = false;
        entry.handedOut = false;
    }

    /// Forgets the objects registered by value inside the content of the made object `owner`,
    /// which is gone: the content of the object replacing it registers its own.
    void forgetRegisteredInside(uint32_t owner)
    {
        auto inside = registeredInside.equal_range(owner);
        for (auto registered = inside.first; registered != inside.second; ++registered)
        {
            NumberedObject& entry = objects[registered->second];
            if (entry.kind != ObjectKind::ByValue || entry.cycle != cycle)
                continue;
            entry.object = nullptr; // the class noted for it (required) stays to be checked
            entry.record = nullptr;
            entry.kind = ObjectKind::Empty;
            entry.filled = false;
        }
        registeredInside.erase(inside.first, inside.second);
    }

    /// Deletes the temporaries and the objects this read made that no pointer received (in a
    /// first pass none has), then forgets every number.
    void discardCycle()
    {
        temporaries.clear();
        for (uint32_t number : createdThisCycle)
        {
            NumberedObject& entry = objects[number];
            if (entry.kind == ObjectKind::Provisional && entry.cycle == cycle &&
                entry.object != nullptr && !entry.handedOut)
                streamDetail::destroyMade(entry);
        }
        objects.reset();
        requirements.clear();
        createdThisCycle.clear();
        contentRead.clear();
        registeredInside.clear();
        contentOwner = 0;
    }

    void resetReader()
    {
        discardCycle();
        depth = 0;
        cycleInFirstPass = false;
        reported = false;
    }
};

// ---- life cycle ----

XMLStream::XMLStream() : _root("XMLSerialization"), _state(new State) {}

XMLStream::~XMLStream()
{
    // Objects a read made and no pointer received have no other owner.
    _state->resetReader();
    delete _state;
}

void XMLStream::clear()
{
    _firstPass = true;
    _state->numbers.clear();
    _state->resetReader();
    _failed = false;
    _temporaryDepth = 0;
}

// ---- reports ----

bool XMLStream::reject(const char* condition, const char* format, ...)
{
    if (!_failed && !_state->reported)
    {
        char text[1024];
        va_list args;
        va_start(args, format);
        vsprintfSafe(text, sizeof(text), format, args);
        va_end(args);
        assertFailedOutput(condition, __FILE__, "read", __LINE__, "%s", text);
        _state->reported = true;
    }
    _failed = true;
    return false;
}

// ---- writing ----

void XMLStream::writeObjectElement(const RTTI& record, DataItem& item, const void* object,
                                   bool removePending)
{
    State& s = *_state;
    NumberSlot& slot = s.numbers.insert(object);
    uint32_t number = slot.number;
    if (!_firstPass || removePending)
        slot.pending = 0;
    if (!_firstPass && !item.hasAttribute("pointerID"))
        item.addAttribute("pointerID", number);
    packAttributes(*this, record, item, object);
}

void XMLStream::writePointerElement(const RTTI& record, DataItem& item, const void* pointer)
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
        packAttributes(*this, record, item, pointer);
        return;
    }
    if (pointer == nullptr)
    {
        item.addAttribute("pointerID", 0u);
        return;
    }
    NumberSlot& slot = s.numbers.insert(pointer);
    item.addAttribute("pointerID", slot.number);
    // The pointee is written here, at its first reference, unless it was written already.
    if (slot.pending != 0)
        writeObjectElement(record, item, pointer, false);
}

void XMLStream::writeMathPointer(DataItem& item, const float* value, BuiltinType type,
                                 unsigned int floats)
{
    (void)type;
    if (_firstPass)
        return;
    uint32_t number = 0;
    if (value != nullptr)
    {
        bool inserted = false;
        number = _state->numbers.insert(value, inserted).number;
        if (inserted)
            writeComponents(item, value, floats);
    }
    item.addAttribute("pointerID", number);
}

void XMLStream::writeComponents(DataItem& item, const float* components, unsigned int count)
{
    item.reserveAttributes(item.getAttributesCount() + count);
    for (unsigned int i = 0; i < count; ++i)
        item.addAttribute(dimensionName[i], components[i]);
}

// ---- read cycles ----

bool XMLStream::enterRead()
{
    State& s = *_state;
    if (++s.depth != 1)
    {
        if (s.depth > kMaxReadDepth)
            return reject("depth <= kMaxReadDepth", "elements nested deeper than %d levels",
                          kMaxReadDepth);
        return !_failed;
    }
    if (_firstPass)
    {
        if (!s.cycleInFirstPass)
        {
            // A new read: the previous one (if any) ended.
            s.cycleInFirstPass = true;
            ++s.cycle;
            s.requirements.clear();
            s.createdThisCycle.clear();
            s.contentRead.clear();
            s.registeredInside.clear();
            s.contentOwner = 0;
            s.reported = false;
            _failed = false;
        }
    }
    else if (s.cycleInFirstPass)
    {
        s.cycleInFirstPass = false;
        if (!_failed)
            validateFirstPass();
    }
    return !_failed;
}

void XMLStream::leaveRead()
{
    State& s = *_state;
    if (--s.depth != 0 || !_failed)
        return;
    // The read is over; what it made and no pointer received goes, and the next first-pass read
    // starts a new one.
    s.discardCycle();
    s.cycleInFirstPass = false;
}

void XMLStream::validateFirstPass()
{
    State& s = *_state;
    streamDetail::ClassRequirements::Mismatch mismatch;
    if (s.requirements.check(s.objects, mismatch))
        return;
    if (mismatch.temporary)
        reject("!isTemporary(pointerID)", "object %u is a temporary value and cannot be pointed to",
               mismatch.number);
    else
        reject("record->isDerivedFrom(required)", "object %u of type %s is referred to as %s",
               mismatch.number, s.objects[mismatch.number].record->_typeName,
               mismatch.required->_typeName);
}

const DataItem* XMLStream::findObjectElement(const DataItem& parent, const RTTI& record) const
{
    for (unsigned int i = 0, count = parent.getChildrenCount(); i < count; ++i)
    {
        const DataItem& child = parent.getChildAt(i);
        const MvlString* typeName = child.findAttribute("typeName");
        const RTTI* named =
            typeName == nullptr ? &record : RTTI::getRTTI(RTTI::getTypeID(typeName->c_str()));
        if (named != nullptr && named->isDerivedFrom(record))
            return &child;
    }
    return nullptr;
}

uint32_t XMLStream::nextPointerNumber(const DataItem& item)
{
    uint32_t number = static_cast<uint32_t>(_nextDefaultID);
    if (item.hasAttribute("pointerID"))
        number = item.getAttribute<unsigned int>("pointerID");
    _nextDefaultID = static_cast<int32_t>(static_cast<uint32_t>(_nextDefaultID) + 1u);
    return number;
}

// ---- object elements ----

bool XMLStream::readObjectElement(const RTTI& record, const DataItem& item, void* object)
{
    bool ok = enterRead() && readObjectBody(record, item, object);
    leaveRead();
    return ok && !_failed;
}

bool XMLStream::readObjectBody(const RTTI& record, const DataItem& item, void* object)
{
    if (_firstPass && item.hasAttribute("pointerID"))
    {
        uint32_t number = item.getAttribute<unsigned int>("pointerID");
        // A number that already names another object keeps it: pointers to that number mean
        // the object registered first (an object and its first member share an address, so the
        // writer gives both one number).
        if (number != 0)
            _state->registerByValue(number, object, record, _temporaryDepth > 0);
    }
    for (unsigned int i = 0, count = item.getChildrenCount(); i < count; ++i)
    {
        const DataItem& child = item.getChildAt(i);
        const AbstractAttribute* attribute = record.getAttribute(child.getName().c_str());
        if (attribute != nullptr)
        {
            attribute->unpack(*this, child, object);
            if (_failed)
                return false;
        }
        else if (_firstPass)
        {
            MVL_LOG(Log::Core, Log::Warning,
                    "Attribute named " << child.getName().c_str() << " unexpected on node "
                                       << item.getName().c_str());
        }
    }
    return true;
}

// ---- pointer elements ----

bool XMLStream::readPointerElement(const RTTI& record, const DataItem& item, void*& object)
{
    object = nullptr;
    bool ok = enterRead() && readPointerBody(record, item, object);
    leaveRead();
    if (!ok || _failed)
    {
        object = nullptr;
        return false;
    }
    return true;
}

bool XMLStream::readPointerBody(const RTTI& record, const DataItem& item, void*& object)
{
    State& s = *_state;
    uint32_t number = nextPointerNumber(item);
    if (number == 0)
        return true;

    if (!_firstPass)
    {
        NumberedObject* entry = s.objects.find(number);
        object = entry != nullptr ? entry->object : nullptr;
        if (object != nullptr && s.contentRead.count(&item) != 0 &&
            !readObjectBody(record, item, object))
            return false;
        // Only now may the pointer's owner adopt the object.
        if (object != nullptr)
            s.objects.find(number)->handedOut = true;
        return true;
    }

    if (!s.require(number, record))
        return reject("record->isDerivedFrom(required)", "object %u is not a %s", number,
                      record._typeName);
    if (s.objects.find(number) != nullptr)
        return true;

    const RTTI* made = &record;
    const MvlString* typeName = item.findAttribute("typeName");
    if (typeName != nullptr)
        made = RTTI::getRTTI(RTTI::getTypeID(typeName->c_str()));
    if (made != s.cachedRecord || made == nullptr)
    {
        s.cachedRecord = made;
        s.cachedCreator = made != nullptr ? RTTI::getCreator(made->_typeID) : nullptr;
    }
    if (made == nullptr || s.cachedCreator == nullptr)
    {
        MVL_LOG(Log::Core, Log::Warning,
                (typeName != nullptr ? typeName->c_str() : record._typeName)
                    << " is not a registered inspectable type");
        return true; // the pointer stays null and the content is not read
    }
    if (!made->isDerivedFrom(record))
        return reject("record->isDerivedFrom(declared)",
                      "an object of type %s is read where %s is declared", made->_typeName,
                      record._typeName);

    void* instance = s.cachedCreator->create();
    bool hasContent = item.getChildrenCount() != 0;
    s.objects.addMade(number, instance, *made, s.cycle, hasContent).reading = hasContent;
    s.createdThisCycle.push_back(number);
    if (!hasContent)
        return true;
    s.contentRead.insert(&item);
    uint32_t outerOwner = s.contentOwner;
    s.contentOwner = number;
    bool ok = readObjectBody(record, item, instance);
    s.contentOwner = outerOwner;
    s.objects[number].reading = false; // the table may have grown meanwhile
    return ok;
}

// ---- math-value pointer elements ----

bool XMLStream::readMathPointer(const DataItem& item, void*& value, BuiltinType type,
                                unsigned int floats)
{
    value = nullptr;
    bool ok = enterRead() && readMathPointerBody(item, value, type, floats);
    leaveRead();
    if (!ok || _failed)
    {
        value = nullptr;
        return false;
    }
    return true;
}

bool XMLStream::readMathPointerBody(const DataItem& item, void*& value, BuiltinType type,
                                    unsigned int floats)
{
    State& s = *_state;
    uint32_t number = nextPointerNumber(item);
    if (number == 0)
        return true;
    const RTTI* record = builtinRTTISlot(type);
    if (record == nullptr)
        return reject("builtinRTTISlot(type) != NULL", "math value types are not registered");

    if (!_firstPass)
    {
        NumberedObject* entry = s.objects.find(number);
        value = entry != nullptr ? entry->object : nullptr;
        if (entry != nullptr)
            entry->handedOut = true;
        return true;
    }

    if (!s.require(number, *record))
        return reject("record->isDerivedFrom(required)", "object %u is not a %s", number,
                      record->_typeName);
    if (s.objects.find(number) != nullptr)
        return true;
    const IRTTICreator& creator = streamDetail::mathCreator(type);
    void* made = creator.create();
    s.objects.addMade(number, made, *record, s.cycle, true);
    s.createdThisCycle.push_back(number);
    readComponents(item, static_cast<float*>(made), floats);
    return true;
}

// ---- values ----

void XMLStream::readComponents(const DataItem& item, float* components, unsigned int count)
{
    if (item.getChildrenCount() == 0)
    {
        for (unsigned int i = 0; i < count; ++i)
            components[i] = item.getAttribute<float>(dimensionName[i], components[i]);
        return;
    }
    // The older layout: one child per component, holding "value".
    for (unsigned int c = 0, children = item.getChildrenCount(); c < children; ++c)
    {
        const DataItem& child = item.getChildAt(c);
        for (unsigned int i = 0; i < count; ++i)
            if (strcmp(child.getName().c_str(), dimensionName[i]) == 0)
                components[i] = child.getAttribute<float>("value", components[i]);
    }
}

bool XMLStream::readString(const DataItem& item, MvlString& value)
{
    const MvlString* text = item.findAttribute("value");
    if (text == nullptr)
        return reject("attribute != NULL", "no attribute of name : %s (in element %s)", "value",
                      item.getName().c_str());
    value = *text;
    return true;
}

bool XMLStream::entryIndex(const DataItem& entry, unsigned int position, size_t size,
                           unsigned int& index)
{
    index = entry.getAttribute<unsigned int>("index", position);
    if (index < size)
        return true;
    return reject("index < array.size()", "element index %u outside an array of %u entries", index,
                  static_cast<unsigned int>(size));
}

bool XMLStream::pairChildren(const DataItem& item, const DataItem*& first, const DataItem*& second)
{
    unsigned int count = item.getChildrenCount();
    if (count < 1)
        return reject("firstChild != NULL", "pair element %s without a first child",
                      item.getName().c_str());
    if (count < 2)
        return reject("secondChild != NULL", "pair element %s without a second child",
                      item.getName().c_str());
    first = &item.getChildAt(0);
    second = &item.getChildAt(1);
    if (first->getAttribute<int>("index", 0) != 0)
        std::swap(first, second);
    return true;
}

// ---- temporaries of reference accessors ----

void XMLStream::pushTemporary(void* value, TemporaryDestroyer destroy)
{
    _state->temporaries.push(value, destroy);
}

void* XMLStream::popTemporary(TemporaryDestroyer destroy)
{
    void* value = _state->temporaries.pop(destroy);
    if (value == nullptr)
        reject("temporaries.front() made by this type",
               "the second pass reads other values than the first");
    return value;
}

// ---- files ----

bool XMLStream::importFrom(const char* fileName)
{
    _root.clear();
    XMLDataFileParser parser;
    try
    {
        if (parser.read(fileName, _root))
            return true;
    }
    catch (const std::exception& error)
    {
        MVL_LOG(Log::Core, Log::Error, "XMLStream::importFrom: " << error.what());
    }
    _root.clear();
    return false;
}

int XMLStream::exportTo(const char* fileName) const
{
    return XMLDataFileParser().write(fileName, _root);
}

} // namespace mvl
