// C entry points of the log: verbosity per module and the host callback.
#include "mvlCore/mvlCoreC.h"
#include "mvlCore/system/log/mvlLog.h"
#include "mvlCore/system/log/mvlLogger.h"

// Unknown modules are answered by the log itself (refused, verbosity -1).
int mvlSetLogVerbosity(int module, int verbosity)
{
    return mvl::setLogVerbosity(static_cast<mvl::Log::Module>(module), verbosity) ? 1 : 0;
}

int mvlGetLogVerbosity(int module)
{
    return mvl::getLogVerbosity(static_cast<mvl::Log::Module>(module));
}

int mvlSetLogCallback(mvlLogCallback callback, void* userData)
{
    return mvl::setLogCallback(callback, userData) ? 1 : 0;
}
