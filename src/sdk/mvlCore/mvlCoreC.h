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

/** Initialises the library (mvl::initCore): reference-counted, only the first call does work.
    Choose the default allocator first. Call from one thread while no other thread uses the
    library. */
MVL_C_API void mvlInitCore(void);
/** Releases the library (mvl::finishCore) on the call that matches the first mvlInitCore; extra
    calls are ignored. */
MVL_C_API void mvlFinishCore(void);

/** Makes the library's own heap allocator the default allocator and returns it. Call it (or
    mvl::setDefaultAllocator) before the library is initialised. */
MVL_C_API mvlMemoryAllocator* mvlUseCoreDefaultAllocator(void);

/* ---- Log ---- */

/** Modules and severities of the library's log (the values of mvl::Log::Module and
    mvl::Log::Severity). A message passes when its severity is at most the module's verbosity. */
enum
{
    mvlLogModuleCore = 0,
    mvlLogModuleLegacy = 1
};
enum
{
    mvlLogSeverityError = 0,
    mvlLogSeverityWarning = 1,
    mvlLogSeverityInfo = 2,
    mvlLogSeverityDebug = 3
};

/** Receives each log line ("Morvel [WARNING] - text\n") and the user value given with it. Called
    under the log's lock, on the thread that logs: it must not call back into the library. */
typedef void (*mvlLogCallback)(const char* text, void* userData);

/** Sets a module's verbosity (Info by default; -1 silences the module). Returns 1, or 0 when the
    library is not initialised or the module is unknown. */
MVL_C_API int mvlSetLogVerbosity(int module, int verbosity);
/** A module's verbosity; -1 when the library is not initialised or the module is unknown. */
MVL_C_API int mvlGetLogVerbosity(int module);
/** Forwards every log line to callback until replaced, removed (null callback) or the library is
    finished. Returns 1, or 0 when the library is not initialised. */
MVL_C_API int mvlSetLogCallback(mvlLogCallback callback, void* userData);
