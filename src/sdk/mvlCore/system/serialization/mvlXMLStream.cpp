// XMLStream: object numbering and pending objects, object and pointer elements, the reader's
// object table and its checks, vector components, and document files.
#include "mvlCore/system/serialization/mvlXMLStream.h"

#include "mvlCore/system/debug/mvlAssert.h"
#include "mvlCore/system/inspection/mvlAbstractAttributeT.h"
#include "mvlCore/system/log/mvlLog.h"
#include "mvlCore/system/serialization/mvlObjectStreamPrivate.h"
#include "mvlCore/system/xml/mvlXMLDataFileParser.h"

#include <algorithm>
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
    streamDetail::OwnershipClaims claims;
    std::vector<uint32_t> createdThisCycle;
    streamDetail::TemporaryQueue temporaries;
    /// Pointer elements whose content the first pass read: the second pass reads the same ones.
    std::unordered_set<const DataItem*> contentRead;
    /// The pointer element whose content made the object of a number. When the object read by
    /// value replaces that object, the element's content is not read again: it would set the
    /// members of the object read by value a second time.
    std::unordered_map<uint32_t, const DataItem*> contentElement;
    /// Numbers the first pass gave to pointer elements without "pointerID".
    std::unordered_map<const DataItem*, uint32_t> defaultNumbers;
    /// Number of the object made for a pointer whose content is being read (0: none), and what
    /// that content registered, by the made object's number: numbers of objects read by value
    /// (memory of the made object) and claims of its owning pointers. Both are forgotten when
    /// the made object is replaced by the object read by value, whose content registers its own.
    uint32_t contentOwner = 0;
    struct Registered
    {
        uint32_t number;
        bool claim;
    };
    std::unordered_multimap<uint32_t, Registered> registeredInside;
    /// Number of the object whose attributes are being read (0 outside any), and whether the
    /// attribute being read owns the pointers it holds.
    uint32_t current = 0;
    bool owning = false;
    /// Number of the object read (the outermost element).
    uint32_t rootNumber = 0;
    /// Members met in the elements being read, innermost last (see readObjectBody).
    std::vector<const AbstractAttribute*> seenMembers;
    int depth = 0;
    uint32_t cycle = 0;
    bool cycleInFirstPass = false;
    bool reported = false;

    // Last class made for a pointer element.
    const RTTI* cachedRecord = nullptr;
    const IRTTICreator* cachedCreator = nullptr;

    /// A stand-in made by this read can still be replaced by the object read by value, unless
    /// its own content is being read.
    bool replaceable(NumberedObject& entry)
    {
        if (entry.kind() != ObjectKind::Provisional)
            return false;
        const streamDetail::NumberedDetail& more = objects.detail(entry);
        return more.cycle == cycle && !more.reading;
    }

    /// Notes that a pointer element declared record for number. False when the object registered
    /// there can no longer change and is not a record.
    bool require(uint32_t number, const RTTI& record)
    {
        NumberedObject& entry = objects.at(number);
        bool settled =
            entry.object != nullptr && !replaceable(entry) && entry.kind() != ObjectKind::Temporary;
        if (settled && !entry.record()->isDerivedFrom(record))
            return false;
        // Kept until the first pass has seen everything: the object can still be forgotten with
        // the content it was read in, and the number given to another.
        requirements.note(number, record);
        return true;
    }

    /// Registers an object read by value. A number that already names another object keeps it,
    /// unless that is a stand-in made for a pointer, which is deleted and replaced: pointers to
    /// the number then mean the object read by value (an object and its first member share an
    /// address, so the writer gives both one number; the outer one is registered first).
    /// False when an owning pointer claimed the number.
    bool registerByValue(uint32_t number, void* object, const RTTI& record, bool temporary)
    {
        NumberedObject& entry = objects.at(number);
        if (entry.object == object)
            return true;
        if (entry.object != nullptr && !replaceable(entry))
            return true;
        if (entry.owned())
            return false;
        if (entry.object != nullptr)
        {
            streamDetail::destroyMade(entry);
            forgetRegisteredInside(number);
            auto element = contentElement.find(number);
            if (element != contentElement.end())
            {
                contentRead.erase(element->second);
                contentElement.erase(element);
            }
        }
        if (contentOwner != 0 && !temporary)
            registeredInside.emplace(contentOwner, Registered{number, false});
        objects.addByValue(entry, object, record, cycle, temporary, current);
        if (current == 0 && contentOwner == 0)
            rootNumber = number;
        return true;
    }

    /// Claims number for the owning pointer being read. False for a second owner or an object
    /// held by value.
    streamDetail::OwnershipClaims::Fault claim(uint32_t number)
    {
        auto fault =
            claims.claim(objects, objects.at(number), number, current, current == rootNumber);
        if (fault == streamDetail::OwnershipClaims::Fault::None && contentOwner != 0)
            registeredInside.emplace(contentOwner, Registered{number, true});
        return fault;
    }

    /// Forgets the objects registered by value inside the content of the made object `owner`,
    /// which is gone: the content of the object replacing it registers its own.
    void forgetRegisteredInside(uint32_t owner)
    {
        auto inside = registeredInside.equal_range(owner);
        for (auto registered = inside.first; registered != inside.second; ++registered)
        {
            NumberedObject& entry = objects[registered->second.number];
            if (registered->second.claim)
            {
                streamDetail::OwnershipClaims::release(objects, entry);
                continue;
            }
            if (entry.kind() != ObjectKind::ByValue || objects.detail(entry).cycle != cycle)
                continue;
            entry.clear(); // the classes pointers required of the number stay to be checked
        }
        registeredInside.erase(inside.first, inside.second);
    }

    /// Deletes the objects this read made that no pointer received.
    void dropUnreceived()
    {
        for (uint32_t number : createdThisCycle)
        {
            NumberedObject& entry = objects[number];
            if (entry.kind() != ObjectKind::Provisional || entry.object == nullptr)
                continue;
            const streamDetail::NumberedDetail& more = objects.detail(entry);
            if (more.cycle == cycle && !more.handedOut)
            {
                streamDetail::destroyMade(entry);
                entry.clear();
            }
        }
        createdThisCycle.clear();
    }

    /// Deletes the temporaries and the objects this read made that no pointer received (in a
    /// first pass none has), then forgets every number.
    void discardCycle()
    {
        temporaries.clear();
        dropUnreceived();
        objects.reset();
        requirements.clear();
        claims.clear();
        createdThisCycle.clear();
        seenMembers.clear();
        contentRead.clear();
        contentElement.clear();
        defaultNumbers.clear();
        registeredInside.clear();
        contentOwner = 0;
        rootNumber = 0;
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
            s.claims.clear();
            s.current = 0;
            s.rootNumber = 0;
            s.owning = false;
            s.createdThisCycle.clear();
            s.contentRead.clear();
            s.contentElement.clear();
            s.defaultNumbers.clear();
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
    uint32_t faulty = 0;
    if (s.claims.checkCycles(s.objects, faulty) != streamDetail::OwnershipClaims::Fault::None)
    {
        reject("ownerChainAcyclic", "object %u owns itself through a chain of owners", faulty);
        return;
    }
    streamDetail::ClassRequirements::Mismatch mismatch;
    if (s.requirements.check(s.objects, mismatch))
        return;
    if (mismatch.temporary)
        reject("!isTemporary(pointerID)", "object %u is a temporary value and cannot be pointed to",
               mismatch.number);
    else
        reject("record->isDerivedFrom(required)", "object %u of type %s is referred to as %s",
               mismatch.number, s.objects[mismatch.number].record()->_typeName,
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
    _nextDefaultID = static_cast<int32_t>(static_cast<uint32_t>(_nextDefaultID) + 1u);
    if (item.hasAttribute("pointerID"))
        return item.getAttribute<unsigned int>("pointerID");
    // The second pass gives an element the number the first gave it. Counting alone would not:
    // the second pass leaves out the content of a stand-in that an object read by value
    // replaced, and the elements after it would be numbered otherwise. An element the first pass
    // did not reach names no object.
    State& s = *_state;
    if (_firstPass)
    {
        s.defaultNumbers[&item] = number;
        return number;
    }
    auto found = s.defaultNumbers.find(&item);
    return found != s.defaultNumbers.end() ? found->second : 0;
}

void XMLStream::dropUnclaimedObjects()
{
    // Objects made for pointers that no pointer received in the end: the content that referred
    // to them was that of a replaced stand-in. Nothing refers to them, and nothing would free
    // them.
    _state->dropUnreceived();
}

// ---- object elements ----

bool XMLStream::readObjectElement(const RTTI& record, const DataItem& item, void* object)
{
    bool ok = enterRead() && readObjectBody(record, item, object, 0);
    leaveRead();
    return ok && !_failed;
}

bool XMLStream::readObjectBody(const RTTI& record, const DataItem& item, void* object,
                               uint32_t number)
{
    State& s = *_state;
    if (number == 0 && item.hasAttribute("pointerID"))
    {
        number = item.getAttribute<unsigned int>("pointerID");
        // A number that already names another object keeps it: pointers to that number mean
        // the object registered first (an object and its first member share an address, so the
        // writer gives both one number).
        if (_firstPass && number != 0 &&
            !s.registerByValue(number, object, record, _temporaryDepth > 0))
            return reject("!(owned && heldByValue)",
                          "object %u is held by value and by an owning pointer", number);
    }
    uint32_t outerCurrent = s.current;
    bool outerOwning = s.owning;
    if (number != 0)
        s.current = number;
    // Each member is read from one element: a second one would read the member again over
    // objects already numbered (containers would be emptied under them). The members met are
    // kept on a list of the stream's, not in this frame, which every level of nesting repeats.
    size_t seenFrom = s.seenMembers.size();
    bool ok = true;
    for (unsigned int i = 0, count = item.getChildrenCount(); ok && i < count; ++i)
    {
        const DataItem& child = item.getChildAt(i);
        const AbstractAttribute* attribute = record.getAttribute(child.getName().c_str());
        if (attribute == nullptr)
        {
            if (_firstPass)
                warnUnexpected(child, item);
            continue;
        }
        if (_firstPass)
        {
            auto& seen = s.seenMembers;
            if (std::find(seen.begin() + static_cast<std::ptrdiff_t>(seenFrom), seen.end(),
                          attribute) != seen.end())
            {
                ok = reject("memberElementUnique", "member %s given twice in element %s",
                            attribute->getName(), item.getName().c_str());
                break;
            }
            seen.push_back(attribute);
        }
        s.owning = attribute->isOwning();
        attribute->unpack(*this, child, object);
        ok = !_failed;
    }
    s.seenMembers.resize(seenFrom);
    s.current = outerCurrent;
    s.owning = outerOwning;
    return ok;
}

void XMLStream::warnUnexpected(const DataItem& child, const DataItem& item)
{
    MVL_LOG(Log::Core, Log::Warning,
            "Attribute named " << child.getName().c_str() << " unexpected on node "
                               << item.getName().c_str());
}

void XMLStream::warnUnregistered(const char* typeName)
{
    MVL_LOG(Log::Core, Log::Warning, typeName << " is not a registered inspectable type");
}

bool XMLStream::claimOwnership(uint32_t number)
{
    using Fault = streamDetail::OwnershipClaims::Fault;
    switch (_state->claim(number))
    {
    case Fault::None:
        return true;
    case Fault::SecondOwner:
        return reject("ownerUnique", "object %u has a second owner", number);
    default:
        return reject("!heldByValue", "object %u is held by value and cannot be owned by a pointer",
                      number);
    }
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
            !readObjectBody(record, item, object, number))
            return false;
        // Only now may the pointer's owner adopt the object.
        if (object != nullptr)
            s.objects.detail(*s.objects.find(number)).handedOut = true;
        return true;
    }

    if (!s.require(number, record))
        return reject("record->isDerivedFrom(required)", "object %u is not a %s", number,
                      record._typeName);
    if (s.owning && !claimOwnership(number))
        return false;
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
        warnUnregistered(typeName != nullptr ? typeName->c_str() : record._typeName);
        return true; // the pointer stays null and the content is not read
    }
    if (!made->isDerivedFrom(record))
        return reject("record->isDerivedFrom(declared)",
                      "an object of type %s is read where %s is declared", made->_typeName,
                      record._typeName);

    void* instance = s.cachedCreator->create();
    bool hasContent = item.getChildrenCount() != 0;
    s.objects.detail(s.objects.addMade(number, instance, *made, s.cycle, hasContent)).reading =
        hasContent;
    s.createdThisCycle.push_back(number);
    if (!hasContent)
        return true;
    s.contentRead.insert(&item);
    s.contentElement[number] = &item;
    uint32_t outerOwner = s.contentOwner;
    s.contentOwner = number;
    bool ok = readObjectBody(record, item, instance, number);
    s.contentOwner = outerOwner;
    s.objects.detail(s.objects[number]).reading = false; // the table may have grown meanwhile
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
            s.objects.detail(*entry).handedOut = true;
        return true;
    }

    if (!s.require(number, *record))
        return reject("record->isDerivedFrom(required)", "object %u is not a %s", number,
                      record->_typeName);
    if (s.owning && !claimOwnership(number))
        return false;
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
