// Fuzzes the reader of JSON allocation logs: the input holds the allocs, frees, stacks and
// stacklines texts separated by NUL bytes. Any input must load or be refused with an empty log,
// never crash, hang or leak; a loaded log's call stacks name only resolved addresses.
#include "mvlCore/mvlCoreLifecycle.h"
#include "mvlCore/system/memory/mvlMemoryAllocator.h"
#include "mvlCore/system/memory/mvlMemoryInspectable.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    mvl::useCoreDefaultAllocator();
    mvl::initCore();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* parts[4] = {"", "", "", ""};
    size_t sizes[4] = {0, 0, 0, 0};
    const char* at = reinterpret_cast<const char*>(data);
    const char* end = at + size;
    for (int i = 0; i < 4 && at != nullptr && at <= end; ++i)
    {
        const char* stop = i < 3 ? static_cast<const char*>(memchr(at, '\0', end - at)) : nullptr;
        parts[i] = at;
        sizes[i] = static_cast<size_t>((stop != nullptr ? stop : end) - at);
        at = stop != nullptr ? stop + 1 : nullptr;
    }
    mvl::MemoryAllocationLogInspectable log;
    const bool loaded = log.loadJSONLog(mvl::MemoryLogTexts{
        parts[0], sizes[0], parts[1], sizes[1], parts[2], sizes[2], parts[3], sizes[3]});
    if (!loaded && (log._allocationCount != 0 || log._resolvedAddressCount != 0))
        abort();
    for (size_t i = 0; i < log._allocationCount; ++i)
    {
        const mvl::MemoryAllocationInspectable& record = log._allocations[i];
        for (int32_t k = 0; k < record._stackFrameCount; ++k)
            if (log.findResolvedAddress(record._stackFrames[k]) == nullptr)
                abort();
    }
    return 0;
}
