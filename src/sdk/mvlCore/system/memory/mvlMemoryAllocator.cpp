// The allocator interface, per-identifier memory statistics, the default, core, string and RTTI
// allocators, and the registry that finds the allocator of a pointer.
#include "mvlCore/system/memory/mvlMemoryAllocator.h"

#include "mvlCore/mvlCoreC.h"
#include "mvlCore/system/memory/mvlMemoryAllocatorMalloc.h"
#include "mvlCore/system/memory/mvlProxyAllocator.h"
#include "mvlCore/system/thread/mvlScopedLock.h"
#include "mvlCore/system/thread/mvlSpinLock.h"

namespace mvl
{
namespace
{

MemoryAllocator* s_defaultAllocator = nullptr;
ProxyAllocator* s_StringAllocator = nullptr;
ProxyAllocator* s_RTTIAllocator = nullptr;

// Constant-initialised, so the registry works even from other files' static constructors.
MemoryAllocator* s_Allocators[kAllocatorRegistrySize] = {};
SpinLock s_AllocatorListLock;

ProxyAllocator* createProxy(MemoryAllocator* target, unsigned int statId)
{
    ProxyAllocator* proxy = new ProxyAllocator();
    proxy->initialize(target, statId);
    return proxy;
}

void destroyProxy(ProxyAllocator*& proxy)
{
    if (proxy == nullptr)
        return;
    proxy->uninitialize();
    delete proxy;
    proxy = nullptr;
}

} // namespace

MemoryStats::MemoryStats()
{
    for (Counters& counters : _counters)
    {
        counters.allocatedBytes.store(0, std::memory_order_relaxed);
        counters.allocationCount.store(0, std::memory_order_relaxed);
    }
}

int64_t MemoryStats::getAllocatedBytes(unsigned int statId) const
{
    MVL_ASSERT(statId < kMemoryStatCount);
    return _counters[statId].allocatedBytes.load(std::memory_order_relaxed);
}

int64_t MemoryStats::getAllocationCount(unsigned int statId) const
{
    MVL_ASSERT(statId < kMemoryStatCount);
    return _counters[statId].allocationCount.load(std::memory_order_relaxed);
}

MemoryAllocator::MemoryAllocator() = default;
MemoryAllocator::~MemoryAllocator() = default;

MemoryAllocator* getDefaultAllocator()
{
    return s_defaultAllocator;
}

void setDefaultAllocator(MemoryAllocator* allocator)
{
    s_defaultAllocator = allocator;
}

MemoryAllocator* getCoreDefaultAllocator()
{
    static MemoryAllocatorMalloc s_coreDefaultAllocator;
    return &s_coreDefaultAllocator;
}

MemoryAllocator* useCoreDefaultAllocator()
{
    setDefaultAllocator(getCoreDefaultAllocator());
    return getDefaultAllocator();
}

void initializeStringAllocator(MemoryAllocator* target)
{
    s_StringAllocator = createProxy(target, kStringAllocatorStatId);
}

void uninitializeStringAllocator()
{
    destroyProxy(s_StringAllocator);
}

MemoryAllocator* getStringAllocator()
{
    return s_StringAllocator;
}

void initializeRTTIAllocator(MemoryAllocator* target)
{
    s_RTTIAllocator = createProxy(target, kRTTIAllocatorStatId);
}

void uninitializeRTTIAllocator()
{
    destroyProxy(s_RTTIAllocator);
}

MemoryAllocator* getRTTIAllocator()
{
    return s_RTTIAllocator;
}

bool registerAllocator(MemoryAllocator* allocator)
{
    ScopedLock<SpinLock> scoped(s_AllocatorListLock);
    for (MemoryAllocator*& slot : s_Allocators)
    {
        if (slot == nullptr)
        {
            slot = allocator;
            return true;
        }
    }
    return false;
}

bool unregisterAllocator(MemoryAllocator* allocator)
{
    ScopedLock<SpinLock> scoped(s_AllocatorListLock);
    for (MemoryAllocator*& slot : s_Allocators)
    {
        if (slot == allocator)
        {
            slot = nullptr;
            return true;
        }
    }
    return false;
}

MemoryAllocator* findAllocator(void* p)
{
    ScopedLock<SpinLock> scoped(s_AllocatorListLock);
    for (MemoryAllocator* allocator : s_Allocators)
    {
        if (allocator != nullptr && allocator->isValidAlloc(p))
            return allocator;
    }
    return nullptr;
}

} // namespace mvl

mvlMemoryAllocator* mvlUseCoreDefaultAllocator(void)
{
    return mvl::useCoreDefaultAllocator();
}
