// Thread slots: a bitmap of taken slots, the calling thread's slot in thread-local storage, and
// a thread-exit hook that hands the slot back.
#include "mvlCore/system/thread/mvlThreadSlotPrivate.h"

#include <atomic>
#include <cstdint>

namespace mvl
{
namespace threadslot
{

__thread unsigned int t_slotPlusOne __attribute__((tls_model("initial-exec"))) = 0;

namespace
{

constexpr unsigned int kWordCount = kThreadSlotCount / 64;
static_assert(kThreadSlotCount % 64 == 0, "the bitmap is made of whole words");

// Bit i of the bitmap set: slot i is held by a live thread.
std::atomic<uint64_t> s_taken[kWordCount] = {};

// Gives the slot back when the thread ends. Release order: the next holder of the slot sees
// every write this thread made to the state kept under it.
struct SlotRelease
{
    unsigned int slot = kThreadSlotCount;
    ~SlotRelease()
    {
        if (slot >= kThreadSlotCount)
            return;
        s_taken[slot / 64].fetch_and(~(uint64_t(1) << (slot % 64)), std::memory_order_release);
        // Later uses on this thread (other thread-local destructors) go to the shared slot.
        t_slotPlusOne = kThreadSlotCount + 1;
    }
};

thread_local SlotRelease t_release;

unsigned int takeFreeSlot()
{
    for (unsigned int word = 0; word < kWordCount; ++word)
    {
        uint64_t bits = s_taken[word].load(std::memory_order_relaxed);
        while (bits != ~uint64_t(0))
        {
            const unsigned int bit = static_cast<unsigned int>(__builtin_ctzll(~bits));
            const uint64_t taken = bits | (uint64_t(1) << bit);
            // Acquire: see what the slot's previous holder wrote under it.
            if (s_taken[word].compare_exchange_weak(bits, taken, std::memory_order_acquire,
                                                    std::memory_order_relaxed))
                return word * 64 + bit;
        }
    }
    return kThreadSlotCount;
}

} // namespace

unsigned int acquireSlot()
{
    const unsigned int slot = takeFreeSlot();
    // Registers the thread-exit destructor (first use of t_release on this thread).
    if (slot < kThreadSlotCount)
        t_release.slot = slot;
    t_slotPlusOne = slot + 1;
    return slot;
}

} // namespace threadslot

unsigned int getCurrentThreadSlot()
{
    return threadslot::current();
}

} // namespace mvl
