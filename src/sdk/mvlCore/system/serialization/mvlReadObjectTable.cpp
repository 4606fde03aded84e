// The reader's object table shared by the binary and XML streams.
#include "mvlCore/system/serialization/mvlReadObjectTablePrivate.h"

#include "mvlCore/math/types/mvlQuaternion.h"
#include "mvlCore/math/types/mvlVector2.h"
#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/math/types/mvlVector4.h"
#include "mvlCore/system/inspection/mvlRTTI.h"

namespace mvl
{
namespace serialization
{

// Keeps the numbered objects of one read. `at()` stores each number either in a dense vector or,
// when it lies far beyond the vector's end, in a hash map. Pointers record through `require()` the
// class they expect, and `validate()` checks those classes against what `registerByValue()` and
// `registerProvisional()` stored. `beginCycle()` opens a read. `discardCycle()` deletes leftover
// temporaries and, if asked, the objects made but never handed out, then forgets every number.
// Temporaries of reference accessors form a first-in, first-out queue. `mathValueCreator()`
// returns one static creator per math value type.
const IRTTICreator& mathValueCreator(BuiltinType type)
{
    static const RTTICreatorT<Vector2> vector2;
    static const RTTICreatorT<Vector3> vector3;
    static const RTTICreatorT<Vector4> vector4;
    static const RTTICreatorT<Quaternion> quaternion;
    switch (type)
    {
    case BuiltinType::Vector2:
        return vector2;
    case BuiltinType::Vector3:
        return vector3;
    case BuiltinType::Vector4:
        return vector4;
    default:
        // Every type other than the three vectors gets the quaternion creator.
        return quaternion;
    }
}

ReadObjectTable::~ReadObjectTable() { discardCycle(false); }

NumberedObject* ReadObjectTable::find(uint32_t number)
{
    // A dense entry without an object falls through to the map, so a number stored in the map is
    // still found.
    if (number < _dense.size() && _dense[number].object != nullptr)
        return &_dense[number];
    if (_sparse.empty())
        return nullptr;
    auto found = _sparse.find(number);
    return found != _sparse.end() && found->second.object != nullptr ? &found->second : nullptr;
}

NumberedObject& ReadObjectTable::at(uint32_t number)
{
    // The map is searched first: once a number has gone there, it stays there even after the
    // vector grows past it.
    if (!_sparse.empty())
    {
        auto found = _sparse.find(number);
        if (found != _sparse.end())
            return found->second;
    }
    if (number < _dense.size())
        return _dense[number];
    // The vector grows only to about twice its size plus 64. At size 10, number 80 resizes it to
    // 81 entries, while number 1000000 with size 1 (limit 66) goes to the map.
    if (number < 2 * _dense.size() + 64)
    {
        // Resizing can move every entry, which is why references from earlier calls become
        // invalid.
        _dense.resize(static_cast<size_t>(number) + 1);
        return _dense[number];
    }
    return _sparse[number];
}

void ReadObjectTable::require(uint32_t number, const RTTI& record)
{
    NumberedObject& entry = at(number);
    // The first class a pointer requires is kept in the entry and the number is listed once; a
    // different class goes to the extra list, and a repeat of the same class is dropped.
    if (entry.required == nullptr)
    {
        entry.required = &record;
        _requiredThisCycle.push_back(number);
    }
    else if (entry.required != &record)
    {
        _extraRequirements.emplace_back(number, &record);
    }
}

ReadObjectTable::Fault ReadObjectTable::validate(uint32_t& number, const RTTI*& required) const
{
    auto check = [&](uint32_t n, const RTTI* r) {
        const NumberedObject* entry = const_cast<ReadObjectTable*>(this)->find(n);
        if (entry == nullptr)
            return Fault::None; // resolves to null
        // The out-parameters are set before the checks, so on a fault they name the offending
        // number and class.
        number = n;
        required = r;
        if (entry->kind == ObjectKind::Temporary)
            return Fault::Temporary;
        if (!entry->record->isDerivedFrom(*r))
            return Fault::WrongClass;
        return Fault::None;
    };
    for (uint32_t n : _requiredThisCycle)
    {
        const NumberedObject& entry = const_cast<ReadObjectTable*>(this)->at(n);
        Fault fault = check(n, entry.required);
        if (fault != Fault::None)
            return fault;
    }
    for (const auto& requirement : _extraRequirements)
    {
        Fault fault = check(requirement.first, requirement.second);
        if (fault != Fault::None)
            return fault;
    }
    return Fault::None;
}

bool ReadObjectTable::registerByValue(uint32_t number, void* object, const RTTI& record,
                                      bool temporary)
{
    NumberedObject& entry = at(number);
    if (entry.object == object)
        return true; // the pointee of a pointer, registered by that pointer
    if (entry.object != nullptr)
    {
        // A pointer met before the object was read by value made a stand-in; the object read now
        // replaces it, unless it is being read at this moment or belongs to an earlier read.
        if (entry.kind != ObjectKind::Provisional || entry.reading || entry.cycle != _cycle)
            return false;
        // The provisional object is freed through the creator that made it before the new object
        // takes the slot.
        entry.creator->destroy(entry.object);
    }
    entry.object = object;
    entry.record = &record;
    entry.creator = nullptr;
    entry.cycle = _cycle;
    entry.kind = temporary ? ObjectKind::Temporary : ObjectKind::ByValue;
    entry.filled = true;
    entry.reading = false;
    entry.handedOut = false;
    return true;
}

void ReadObjectTable::registerProvisional(uint32_t number, void* object, const RTTI& record,
                                          const IRTTICreator& creator, bool filled)
{
    NumberedObject& entry = at(number);
    entry.object = object;
    entry.record = &record;
    entry.creator = &creator;
    entry.cycle = _cycle;
    entry.kind = ObjectKind::Provisional;
    entry.filled = filled;
    entry.reading = false;
    entry.handedOut = false;
    // Listed so that `discardCycle(true)` can find it again.
    _createdThisCycle.push_back(number);
}

void ReadObjectTable::beginCycle()
{
    // Entries stamped with an older cycle can no longer be replaced by `registerByValue()`.
    ++_cycle;
    _requiredThisCycle.clear();
    _createdThisCycle.clear();
}

void ReadObjectTable::discardCycle(bool deleteMade)
{
    // Entries before `_temporaryFront` were already popped and given out, so only the rest are
    // destroyed.
    for (size_t i = _temporaryFront; i < _temporaries.size(); ++i)
        _temporaries[i].destroy(_temporaries[i].value);
    _temporaries.clear();
    _temporaryFront = 0;
    if (deleteMade)
    {
        for (uint32_t number : _createdThisCycle)
        {
            NumberedObject* entry = find(number);
            if (entry != nullptr && entry->kind == ObjectKind::Provisional &&
                entry->cycle == _cycle && !entry->handedOut)
            {
                entry->creator->destroy(entry->object);
                entry->object = nullptr;
            }
        }
    }
    // One empty entry is kept, so the table returns to its freshly constructed shape.
    _dense.assign(1, NumberedObject());
    _sparse.clear();
    _extraRequirements.clear();
    _requiredThisCycle.clear();
    _createdThisCycle.clear();
}

void ReadObjectTable::pushTemporary(void* value, TemporaryDestroyer destroy)
{
    _temporaries.push_back(Temporary{value, destroy});
}

void* ReadObjectTable::popTemporary(TemporaryDestroyer destroy)
{
    // The destroyer acts as a type tag: the front is popped only when it matches the destroyer the
    // caller passes.
    if (_temporaryFront == _temporaries.size() || _temporaries[_temporaryFront].destroy != destroy)
        return nullptr;
    void* value = _temporaries[_temporaryFront++].value;
    // Once the queue is drained, it is emptied so it does not grow across reads.
    if (_temporaryFront == _temporaries.size())
    {
        _temporaries.clear();
        _temporaryFront = 0;
    }
    return value;
}

} // namespace serialization
} // namespace mvl
