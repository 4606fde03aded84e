// The extension module behind the Python package mvlcore: starts the library on import and binds
// its parts.
#include "mvlCore/system/memory/mvlMemoryAllocator.h"
#include "mvlPyBindings.h"
#include "mvlPyErrors.h"
#include "mvlPySession.h"

#include <malloc.h>

namespace mvl
{
namespace python
{

// Sums the library's default allocator over every statistics identifier from 0 to kMemoryStatCount
// - 1, then adds the process heap figure from glibc's mallinfo2.
void bindMemory(pybind11::module_& m)
{
    namespace py = pybind11;
    m.def(
        "memory_statistics",
        []
        {
            int64_t bytes = 0;
            int64_t blocks = 0;
            // With no default allocator installed, both allocator figures stay 0 and only the heap
            // figure is meaningful.
            if (const MemoryAllocator* allocator = getDefaultAllocator())
            {
                const MemoryStats& stats = allocator->getMemoryStats();
                for (unsigned int id = 0; id < kMemoryStatCount; ++id)
                {
                    bytes += stats.getAllocatedBytes(id);
                    blocks += stats.getAllocationCount(id);
                }
            }
            // uordblks counts bytes in use in ordinary heap blocks and hblkhd the bytes in mmap-ed
            // blocks, so their sum covers both kinds of live allocation.
            struct mallinfo2 heap = mallinfo2();
            py::dict out;
            out["allocator_bytes"] = bytes;
            out["allocator_blocks"] = blocks;
            out["heap_bytes"] = heap.uordblks + heap.hblkhd;
            return out;
        },
        "Memory held now: 'allocator_bytes' and 'allocator_blocks', over every statistics\n"
        "identifier of the library's default allocator, and 'heap_bytes', the C heap in use by\n"
        "the whole process (the library's strings and containers take their memory there).");
}

} // namespace python
} // namespace mvl

PYBIND11_MODULE(_mvlcore, m)
{
    using namespace mvl::python;
    m.doc() = "Bindings of the mvlCore library; import them through the package mvlcore.";
    // The session is started before anything is bound, so getSession() already returns it when the
    // first object of the module is made.
    startSession(m);
    bindErrors(m);
    bindLog(m);
    bindMemory(m);
    bindAssets(m);
    bindMapping(m);
    bindCharacter(m);
    bindCrowd(m);
}
