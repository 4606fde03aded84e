// The inline fast path of getCurrentThreadSlot for the library's own hot paths.
#pragma once

#include "mvlCore/system/thread/mvlThreadSlot.h"

namespace mvl
{
namespace threadslot
{

// Slot + 1, 0 until the thread takes one. Initial-exec TLS: one load from the thread pointer,
// where the general model would call __tls_get_addr on every allocation.
extern __thread unsigned int t_slotPlusOne __attribute__((tls_model("initial-exec")));

/// Takes a free slot for the calling thread (or the shared one) and remembers it.
unsigned int acquireSlot();

inline unsigned int current()
{
    unsigned int slotPlusOne = t_slotPlusOne;
    return __builtin_expect(slotPlusOne != 0, 1) ? slotPlusOne - 1 : acquireSlot();
}

} // namespace threadslot
} // namespace mvl
