// C entry points of the log: verbosity per module and the host callback.
#include "mvlCore/mvlCoreC.h"
#include "mvlCore/system/log/mvlLog.h"
#include "mvlCore/system/log/mvlLogger.h"

namespace
{

bool isModule(int module)
{
    return module >= 0 && module < mvl::Log::kModuleCount;
}

} // namespace

int mvlSetLogVerbosity(int module, int verbosity)
{
    return isModule(module) &&
                   mvl::setLogVerbosity(static_cast<mvl::Log::Module>(module), verbosity)
               ? 1
               : 0;
}

int mvlGetLogVerbosity(int module)
{
    return isModule(module) ? mvl::getLogVerbosity(static_cast<mvl::Log::Module>(module)) : -1;
}

int mvlSetLogCallback(mvlLogCallback callback, void* userData)
{
    return mvl::setLogCallback(callback, userData) ? 1 : 0;
}
