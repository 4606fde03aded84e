// Instrumented element types shared by the container tests.
#pragma once

#include <cstdint>

namespace mvl_test
{

/// Counts live instances and catches double destruction or use of a destroyed object through a
/// marker that only a live instance carries.
class Counted
{
public:
    static constexpr uint32_t kAlive = 0x600DF00D;
    static constexpr uint32_t kDead = 0xDEADBEEF;

    static int live;
    static int constructions;
    static int faults; // destruction or assignment of an object that is not alive

    Counted() : Counted(0) {}
    Counted(int value) : _value(value), _marker(kAlive) { ++live, ++constructions; }
    Counted(const Counted& other) : _value(other._value), _marker(kAlive)
    {
        check(other);
        ++live, ++constructions;
    }
    Counted(Counted&& other) noexcept : _value(other._value), _marker(kAlive)
    {
        check(other);
        other._value = -1;
        ++live, ++constructions;
    }
    Counted& operator=(const Counted& other)
    {
        check(*this);
        check(other);
        _value = other._value;
        return *this;
    }
    Counted& operator=(Counted&& other) noexcept
    {
        check(*this);
        check(other);
        _value = other._value;
        other._value = -1;
        return *this;
    }
    ~Counted()
    {
        check(*this);
        _marker = kDead;
        --live;
    }

    int value() const { return _value; }
    bool operator==(const Counted& other) const { return _value == other._value; }
    bool operator<(const Counted& other) const { return _value < other._value; }

    static void resetCounters() { live = constructions = faults = 0; }

private:
    static void check(const Counted& c)
    {
        if (c._marker != kAlive)
            ++faults;
    }

    int _value;
    uint32_t _marker;
};

inline int Counted::live = 0;
inline int Counted::constructions = 0;
inline int Counted::faults = 0;

} // namespace mvl_test
