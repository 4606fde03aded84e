/* Calls the library's C entry points from plain C, so that mvlCoreC.h is compiled as C. */
#include "mvlCore/mvlCoreC.h"

mvlMemoryAllocator* useCoreDefaultAllocatorFromC(void)
{
    return mvlUseCoreDefaultAllocator();
}
