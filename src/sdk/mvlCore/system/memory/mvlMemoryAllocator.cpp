// The allocator interface, per-identifier memory statistics, the default, core, string and RTTI
// allocators, and the registry that finds the allocator of a pointer.
#include "mvlCore/system/memory/mvlMemoryAllocator.h"

#include "mvlCore/mvlCoreC.h"
#include "mvlCore/system/memory/mvlMemoryAllocatorMalloc.h"
#include "mvlCore/system/memory/mvlProxyAllocator.h"
#include "mvlCore/system/thread/mvlScopedLock.h"
#include "mvlCore/system/thread/mvlSpinLock.h"
#include "mvlCore/system/thread/mvlThreadSlotPrivate.h"

#include <cstdlib>
#include <new>

namespace mvl
{
namespace
{

// Null until setDefaultAllocator or useCoreDefaultAllocator stores a pointer; nothing here creates
// or deletes the allocator it points to.
MemoryAllocator* s_defaultAllocator = nullptr;
// Both proxies exist only between their initialize and uninitialize calls, so their getters return
// null outside that period.
ProxyAllocator* s_StringAllocator = nullptr;
ProxyAllocator* s_RTTIAllocator = nullptr;

// Constant-initialised, so the registry works even from other files' static constructors.
MemoryAllocator* s_Allocators[kAllocatorRegistrySize] = {};
// Serialises every registry scan and change. findAllocator calls isValidAlloc while holding it,
// which is why an isValidAlloc that took this lock would never return.
SpinLock s_AllocatorListLock;

ProxyAllocator* createProxy(MemoryAllocator* target, unsigned int statId)
{
    ProxyAllocator* proxy = new ProxyAllocator();
    proxy->initialize(target, statId);
    return proxy;
}

// Takes the pointer by reference so it ends up null; a second call, or a call before creation,
// then returns at once.
void destroyProxy(ProxyAllocator*& proxy)
{
    if (proxy == nullptr)
        return;
    proxy->uninitialize();
    delete proxy;
    proxy = nullptr;
}

} // namespace

// The shard pointers start null, so each thread slot's shard is only made by its holder's first
// update.
MemoryStats::MemoryStats()
{
    for (std::atomic<Shard*>& shard : _shards)
        shard.store(nullptr, std::memory_order_relaxed);
    for (Counters& counters : _shared)
    {
        counters.allocatedBytes.store(0, std::memory_order_relaxed);
        counters.allocationCount.store(0, std::memory_order_relaxed);
    }
}

// Shards come from calloc, so free matches them; slots never given a shard hold null, which free
// ignores.
MemoryStats::~MemoryStats()
{
    for (std::atomic<Shard*>& shard : _shards)
        free(shard.load(std::memory_order_acquire));
}

// A slot at or past kThreadSlotCount, or a failed calloc, yields null, and update then falls back
// to the shared counters.
MemoryStats::Shard* MemoryStats::createShard(unsigned int slot)
{
    if (slot >= kThreadSlotCount)
        return nullptr;
    // Zero bytes are zero counters. Only the slot's holder creates its shard, so no other
    // thread races to publish one.
    Shard* shard = static_cast<Shard*>(calloc(1, sizeof(Shard)));
    if (shard != nullptr)
        _shards[slot].store(shard, std::memory_order_release);
    return shard;
}

void MemoryStats::addMemoryAllocation(unsigned int statId, size_t size)
{
    update(threadslot::current(), statId, static_cast<int64_t>(size), 1);
}

void MemoryStats::removeMemoryAllocation(unsigned int statId, size_t size)
{
    // A block freed on a thread other than the one that allocated it lowers the freeing thread's
    // shard, so a single shard can go negative; only the sum is meaningful.
    update(threadslot::current(), statId, -static_cast<int64_t>(size), -1);
}

// Adds the shared counters and every published shard. Example: shared 100 bytes, shard A 40 bytes,
// shard B -10 bytes gives 130. The acquire load pairs with createShard's release store, so any
// shard seen is already zeroed.
int64_t MemoryStats::sum(unsigned int statId, std::atomic<int64_t> Counters::*member) const
{
    MVL_ASSERT(statId < kMemoryStatCount);
    int64_t total = (_shared[statId].*member).load(std::memory_order_relaxed);
    for (const std::atomic<Shard*>& slot : _shards)
    {
        const Shard* shard = slot.load(std::memory_order_acquire);
        if (shard != nullptr)
            total += (shard->counters[statId].*member).load(std::memory_order_relaxed);
    }
    return total;
}

int64_t MemoryStats::getAllocatedBytes(unsigned int statId) const
{
    return sum(statId, &Counters::allocatedBytes);
}

int64_t MemoryStats::getAllocationCount(unsigned int statId) const
{
    return sum(statId, &Counters::allocationCount);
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

// Placement new into static storage means no destructor ever runs; the static local is built once
// even when first calls race.
MemoryAllocator* getCoreDefaultAllocator()
{
    // Built once and never destroyed: hosts may free its blocks from their own static
    // destructors, which can run after those of this library, and a destroyed allocator would
    // have freed the counters those deallocations update.
    alignas(MemoryAllocatorMalloc) static unsigned char s_storage[sizeof(MemoryAllocatorMalloc)];
    static MemoryAllocatorMalloc* s_coreDefaultAllocator = new (s_storage) MemoryAllocatorMalloc();
    return s_coreDefaultAllocator;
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

// No duplicate check: registering one allocator twice takes two slots, and each unregister empties
// only the first it finds.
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

// Slot order decides which allocator answers when several accept the pointer; an empty slot ahead
// of a later one is skipped.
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

// Same as useCoreDefaultAllocator, exposed to C callers.
mvlMemoryAllocator* mvlUseCoreDefaultAllocator(void)
{
    return mvl::useCoreDefaultAllocator();
}
