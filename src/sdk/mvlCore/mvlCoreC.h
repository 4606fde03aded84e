/* C entry points of the core library: lifecycle and the choice of the default allocator. */
#pragma once

#include "mvlCore/mvlExport.h"

#ifdef __cplusplus
namespace mvl
{
class MemoryAllocator;
}
/* In C the allocator is an opaque handle; in C++ it is the mvl::MemoryAllocator itself. */
typedef mvl::MemoryAllocator mvlMemoryAllocator;
#else
typedef struct mvlMemoryAllocator mvlMemoryAllocator;
#endif

/** Makes the library's own heap allocator the default allocator and returns it. Call it (or
    mvl::setDefaultAllocator) before the library is initialised. */
MVL_C_API mvlMemoryAllocator* mvlUseCoreDefaultAllocator(void);
