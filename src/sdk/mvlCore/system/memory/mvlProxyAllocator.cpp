// An allocator that forwards to another one under a fixed statistics identifier.
#include "mvlCore/system/memory/mvlProxyAllocator.h"

namespace mvl
{

ProxyAllocator::ProxyAllocator() = default;
ProxyAllocator::~ProxyAllocator() = default;

bool ProxyAllocator::initialize(MemoryAllocator* target, unsigned int statId)
{
    // The target can be replaced by calling initialize again. Nothing is released when it is
    // replaced.
    _targetAllocator = target;
    _statId = statId;
    return true;
}

void ProxyAllocator::uninitialize()
{
    _targetAllocator = nullptr;
}

// The caller's statistics identifier is ignored. The target always receives _statId.
void* ProxyAllocator::allocate(size_t size, size_t align, unsigned int)
{
    MVL_ASSERT(_targetAllocator != NULL);
    return _targetAllocator->allocate(size, align, _statId);
}

void ProxyAllocator::deallocate(void* p, unsigned int)
{
    MVL_ASSERT(_targetAllocator != NULL);
    _targetAllocator->deallocate(p, _statId);
}

bool ProxyAllocator::isValidAlloc(void* p) const
{
    // Unlike allocate and deallocate, this asserts nothing when there is no target.
    return _targetAllocator != nullptr && _targetAllocator->isValidAlloc(p);
}

} // namespace mvl
