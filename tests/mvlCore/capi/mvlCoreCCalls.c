/* Calls the library's C entry points from plain C, so that mvlCoreC.h is compiled as C. */
#include "mvlCore/mvlCoreC.h"

mvlMemoryAllocator* useCoreDefaultAllocatorFromC(void)
{
    return mvlUseCoreDefaultAllocator();
}

static int g_callbackCalls = 0;

static void countLines(const char* text, void* userData)
{
    (void)text;
    *(int*)userData += 1;
}

int configureLogFromC(int verbosity)
{
    return mvlSetLogVerbosity(mvlLogModuleLegacy, verbosity) +
           mvlSetLogCallback(countLines, &g_callbackCalls);
}

int getLegacyVerbosityFromC(void)
{
    return mvlGetLogVerbosity(mvlLogModuleLegacy);
}

int callbackCallsSeenFromC(void)
{
    return g_callbackCalls;
}
