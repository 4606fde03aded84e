// Holds a lock for the lifetime of a scope.
#pragma once

namespace mvl
{

/// Locks on construction and unlocks on destruction. `LockType` is a lock object (`SpinLock`,
/// `Mutex`) whose `Definition` is handled by the free `lock` and `unlock` functions.
template <typename LockType> class ScopedLock
{
public:
    using Definition = typename LockType::Definition;

    explicit ScopedLock(LockType& lockObject) : _locked(&lockObject.getDefinition())
    {
        lock(*_locked);
    }
    explicit ScopedLock(Definition& definition) : _locked(&definition) { lock(*_locked); }
    ~ScopedLock() { unlock(*_locked); }

    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    Definition* _locked;
};

} // namespace mvl
