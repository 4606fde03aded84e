// The reader's side of the object streams: numbered objects, the classes pointers require of
// them, objects made for pointers and not yet adopted, and the temporaries of reference accessors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace mvl
{

class RTTI;
class IRTTICreator;
enum class BuiltinType : int;

namespace serialization
{

/// Creator of the math values (Vector2 … Quaternion) that math-value pointers make.
const IRTTICreator& mathValueCreator(BuiltinType type);

/// How a numbered object came to be.
enum class ObjectKind : uint8_t
{
    Empty,
    ByValue,     ///< read by value into memory the caller owns
    Temporary,   ///< read by value into a reference accessor's temporary
    Provisional, ///< made by the stream for a pointer
};

struct NumberedObject
{
    void* object = nullptr;
    /// Class (or math value type) of the object.
    const RTTI* record = nullptr;
    /// How to delete an object the stream made.
    const IRTTICreator* creator = nullptr;
    /// The class the first pointer to this number declared; checked before the second pass so
    /// that no pointer is set to an object of another class.
    const RTTI* required = nullptr;
    uint32_t cycle = 0;
    ObjectKind kind = ObjectKind::Empty;
    /// The stream read the object's own data into it (it may hold numbered sub-objects).
    bool filled = false;
    /// The object's data is being read right now (it cannot be replaced).
    bool reading = false;
    /// A second pass gave the object to a pointer: its owner may have adopted it.
    bool handedOut = false;
};

/// Objects of one read, by number. Numbers are dense in binary data (1, 2, 3 …) and mostly so in
/// XML documents, whose elements without "pointerID" take numbers from 1000000 on: numbers close
/// to those already seen live in a vector, the others in a hash map, so that a stray large number
/// costs one entry and not a vector that long.
class ReadObjectTable
{
public:
    using TemporaryDestroyer = void (*)(void*);

    ~ReadObjectTable();

    /// The entry of number when it holds an object, else null.
    NumberedObject* find(uint32_t number);
    /// The entry of number, added empty when absent. The reference is valid until the next call
    /// of at() (the table may grow).
    NumberedObject& at(uint32_t number);

    /// Records that a pointer declared as record refers to number.
    void require(uint32_t number, const RTTI& record);
    /// Checks every requirement of the current cycle: the object of each number must be of the
    /// required class (or derived) and not a temporary. Returns null when all hold, else the
    /// number of the first offending entry through `number` and the kind of fault.
    enum class Fault
    {
        None,
        Temporary,
        WrongClass,
    };
    Fault validate(uint32_t& number, const RTTI*& required) const;

    /// Registers an object read by value under number (the caller has checked number != 0).
    /// A provisional object made for a pointer before the object was read by value is replaced
    /// (and deleted); false, with nothing changed, when number already names another object that
    /// cannot be replaced (an object read by value, one being read, or one of an earlier read).
    bool registerByValue(uint32_t number, void* object, const RTTI& record, bool temporary);
    /// Registers an object made for a pointer.
    void registerProvisional(uint32_t number, void* object, const RTTI& record,
                             const IRTTICreator& creator, bool filled);

    /// Starts a read: a new cycle, nothing required or made yet.
    void beginCycle();
    uint32_t cycle() const { return _cycle; }
    /// Deletes the temporaries and, when deleteMade, the objects the current cycle made that no
    /// pointer has received (in a first pass none has); then forgets every number.
    void discardCycle(bool deleteMade);

    void pushTemporary(void* value, TemporaryDestroyer destroy);
    /// The oldest temporary, or null when the queue is empty or it was made by another type.
    void* popTemporary(TemporaryDestroyer destroy);

private:
    std::vector<NumberedObject> _dense{1};
    std::unordered_map<uint32_t, NumberedObject> _sparse;
    std::vector<std::pair<uint32_t, const RTTI*>> _extraRequirements;
    std::vector<uint32_t> _requiredThisCycle;
    std::vector<uint32_t> _createdThisCycle;
    struct Temporary
    {
        void* value;
        TemporaryDestroyer destroy;
    };
    std::vector<Temporary> _temporaries;
    size_t _temporaryFront = 0;
    uint32_t _cycle = 0;
};

} // namespace serialization
} // namespace mvl
