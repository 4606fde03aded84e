// Single-producer single-consumer job ring.
#include "mvlCore/system/thread/mvlJobQueue.h"

#include "mvlCore/system/debug/mvlAssert.h"

#include <cstdlib>

namespace mvl
{

JobQueue::JobQueue()
    : _items(nullptr), _mask(0), _pushIndex(0), _popIndexSeenByProducer(0), _popIndex(0),
      _pushIndexSeenByConsumer(0), _block(nullptr)
{
}

JobQueue::~JobQueue()
{
    uninitialize();
}

bool JobQueue::initialize(size_t elementCountMax)
{
    MVL_ASSERT(_block == NULL);
    if ((elementCountMax & (elementCountMax - 1)) != 0 || elementCountMax > kCapacityMax)
    {
        return false;
    }
    MVL_ASSERT(elementCountMax >= 2);
    void* block = std::malloc(elementCountMax * sizeof(jobdef_t*));
    if (block == nullptr)
    {
        return false;
    }
    _block = block;
    _items = static_cast<jobdef_t**>(block);
    _mask = static_cast<uint32_t>(elementCountMax - 1);
    atomicStoreRelease(_pushIndex, 0u);
    atomicStoreRelease(_popIndex, 0u);
    _popIndexSeenByProducer = 0;
    _pushIndexSeenByConsumer = 0;
    return true;
}

void JobQueue::uninitialize()
{
    std::free(_block);
    _block = nullptr;
    _items = nullptr;
    _mask = 0;
}

bool JobQueue::tryPushJob(jobdef_t* job)
{
    const uint32_t push = _pushIndex.load(std::memory_order_relaxed);
    const uint32_t next = (push + 1) & _mask;
    if (next == _popIndexSeenByProducer)
    {
        // Acquire: the consumer's read of the slot we are about to reuse happened before.
        _popIndexSeenByProducer = atomicLoadAcquire(_popIndex);
        if (next == _popIndexSeenByProducer)
        {
            return false;
        }
    }
    _items[push] = job;
    // Release: the item is written before the index that makes it visible.
    atomicStoreRelease(_pushIndex, next);
    return true;
}

bool JobQueue::tryPopJob(jobdef_t*& job)
{
    const uint32_t pop = _popIndex.load(std::memory_order_relaxed);
    if (pop == _pushIndexSeenByConsumer)
    {
        _pushIndexSeenByConsumer = atomicLoadAcquire(_pushIndex);
        if (pop == _pushIndexSeenByConsumer)
        {
            return false;
        }
    }
    job = _items[pop];
    // Release: the slot has been read before the producer may see it free.
    atomicStoreRelease(_popIndex, (pop + 1) & _mask);
    return true;
}

} // namespace mvl
