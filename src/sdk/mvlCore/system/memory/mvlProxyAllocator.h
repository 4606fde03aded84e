// An allocator that forwards to another one under a fixed statistics identifier.
#pragma once

#include "mvlCore/system/memory/mvlMemoryAllocator.h"

namespace mvl
{

/// Forwards every call to its target, replacing the caller's statistics identifier by its own.
/// Its own statistics stay zero. Destroying it frees nothing that it forwarded.
class MVL_API ProxyAllocator : public MemoryAllocator
{
public:
    ProxyAllocator();
    ~ProxyAllocator() override;

    /// Sets the target (not owned) and the statistics identifier; returns true.
    bool initialize(MemoryAllocator* target, unsigned int statId);
    /// Forgets the target.
    void uninitialize();

    /// Fatal assertion when the proxy has no target.
    void* allocate(size_t size, size_t align, unsigned int statId) override;
    /// Fatal assertion when the proxy has no target.
    void deallocate(void* p, unsigned int statId) override;
    /// The target's answer; false without a target.
    bool isValidAlloc(void* p) const override;

    MemoryAllocator* getTargetAllocator() const { return _targetAllocator; }
    unsigned int getStatId() const { return _statId; }

private:
    MemoryAllocator* _targetAllocator = nullptr;
    unsigned int _statId = 0;
};

} // namespace mvl
