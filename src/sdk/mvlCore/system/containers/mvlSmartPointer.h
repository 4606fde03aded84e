// SmartPointer: shared ownership of a ReferenceCounter-derived object.
#pragma once

#include "mvlCore/system/containers/mvlReferenceCounter.h"
#include "mvlCore/system/inspection/mvlRTTI.h"

#include <cstddef>
#include <type_traits>

namespace mvl
{

/// Shares ownership of a T derived from ReferenceCounter: taking a pointer or copying adds one
/// reference; destruction or reassignment removes one, and the owner that removes the last one
/// deletes the object through its virtual destructor. Counts are atomic, so smart pointers to one
/// object may be copied and destroyed on several threads; one SmartPointer object itself is not
/// meant to be written by two threads at once.
template <typename T> class SmartPointer
{
public:
    /// Record of SmartPointer<T>: "mvl::SmartPointer<T's name>", identifier
    /// fa5e1ceb-a5b7-4ece-a7ac-1cb993c84838 ⊕ T's. Looked up only, never registered by the
    /// library, so null unless a host registered it.
    static RTTI* getClassRTTI()
    {
        return rttiDetail::findComposedRTTI(rttiDetail::kSmartPointerInfo,
                                            RTTIAccessor<T>::getClassRTTI(), nullptr);
    }
    virtual RTTI* getRTTI() const { return getClassRTTI(); }

    SmartPointer() = default;
    SmartPointer(std::nullptr_t) {}
    /// Takes a reference to pointer (which may be null).
    SmartPointer(T* pointer) : _counter(pointer), _pointer(pointer) { acquire(); }
    SmartPointer(const SmartPointer& other) : _counter(other._counter), _pointer(other._pointer)
    {
        acquire();
    }
    /// From a smart pointer to a class derived from T.
    template <typename U, typename = std::enable_if_t<std::is_convertible<U*, T*>::value>>
    SmartPointer(const SmartPointer<U>& other) : _counter(other.counter()), _pointer(other.get())
    {
        acquire();
    }
    SmartPointer(SmartPointer&& other) noexcept : _counter(other._counter), _pointer(other._pointer)
    {
        other._counter = nullptr;
        other._pointer = nullptr;
    }
    virtual ~SmartPointer() { release(_counter); }

    SmartPointer& operator=(const SmartPointer& other)
    {
        assign(other._counter, other._pointer);
        return *this;
    }
    SmartPointer& operator=(SmartPointer&& other) noexcept
    {
        // other is emptied before the old reference goes: it may live inside the old pointee.
        ReferenceCounter* counter = other._counter;
        T* pointer = other._pointer;
        other._counter = nullptr;
        other._pointer = nullptr;
        replace(counter, pointer);
        return *this;
    }
    SmartPointer& operator=(T* pointer)
    {
        assign(pointer, pointer);
        return *this;
    }
    /// Drops the reference; the pointer becomes null.
    void reset() { replace(nullptr, nullptr); }

    T* get() const { return _pointer; }
    T* operator->() const { return _pointer; }
    T& operator*() const { return *_pointer; }
    explicit operator bool() const { return _pointer != nullptr; }
    ReferenceCounter* counter() const { return _counter; }

    bool operator==(const SmartPointer& other) const { return _pointer == other._pointer; }
    bool operator!=(const SmartPointer& other) const { return _pointer != other._pointer; }
    bool operator==(const T* pointer) const { return _pointer == pointer; }
    bool operator!=(const T* pointer) const { return _pointer != pointer; }
    bool operator<(const SmartPointer& other) const { return _pointer < other._pointer; }

private:
    void acquire()
    {
        if (_counter != nullptr)
            _counter->addReference();
    }
    static void release(ReferenceCounter* counter)
    {
        if (counter != nullptr && counter->removeReference())
            delete counter;
    }
    // Holds (counter, pointer), whose reference the caller has already taken, and then drops the
    // old reference. The members are set first because deleting the old pointee may destroy this
    // smart pointer too, when the pointee holds it.
    void replace(ReferenceCounter* counter, T* pointer)
    {
        ReferenceCounter* old = _counter;
        _counter = counter;
        _pointer = pointer;
        release(old);
    }
    // The new reference is taken before the old one is dropped, so assigning a pointer to the
    // object it already holds never deletes it.
    void assign(ReferenceCounter* counter, T* pointer)
    {
        if (counter != nullptr)
            counter->addReference();
        replace(counter, pointer);
    }

    ReferenceCounter* _counter = nullptr;
    T* _pointer = nullptr;
};

} // namespace mvl
