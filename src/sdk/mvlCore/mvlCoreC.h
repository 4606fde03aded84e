/* C entry points of the core library: lifecycle and the choice of the default allocator. */
#pragma once

#include "mvlCore/mvlExport.h"

#ifdef __cplusplus
namespace mvl
{
class MemoryAllocator;
class AssetRepartitionHolder;
} // namespace mvl
/* In C the allocator and the holder are opaque handles; in C++ they are the mvl classes. */
typedef mvl::MemoryAllocator mvlMemoryAllocator;
typedef mvl::AssetRepartitionHolder mvlAssetRepartitionHolder;
#else
typedef struct mvlMemoryAllocator mvlMemoryAllocator;
typedef struct mvlAssetRepartitionHolder mvlAssetRepartitionHolder;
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

/* ---- Asset repartition ---- */

/* A crowd's repartition: load each character file once, add one render information per entity
   (the returned entity indices are the order of the calls), optionally set the seed, compute,
   then ask per entity. Every function accepts a null holder and answers indices out of range
   with 0, -1 or null. Returned strings belong to the holder: they stay valid until it is
   destroyed or the character is refreshed (geometry files: until the next geometry-file call).
   A holder is used by one thread at a time; several holders may be used at once. */

/** A new, empty holder (seed 0). */
MVL_C_API mvlAssetRepartitionHolder* mvlCreateAssetRepartitionHolder(void);
/** Destroys the holder and its characters; null is accepted. */
MVL_C_API void mvlDestroyAssetRepartitionHolder(mvlAssetRepartitionHolder* holder);
/** Loads a character file and returns its character index; loading the same path again returns
    the same index. -1 when the file does not load (logged) or path is null. */
MVL_C_API int mvlLoadCharacterFile(mvlAssetRepartitionHolder* holder, const char* path);
/** Reloads character c from its file: 1 on success, 0 on failure or when c is out of range. */
MVL_C_API int mvlRefreshCharacter(mvlAssetRepartitionHolder* holder, int c);
/** Adds an entity of character c with rendering type renderingType (-1: the default) and returns
    its entity index; -1 when c is not loaded or renderingType is not below its count. */
MVL_C_API int mvlAddRenderInfo(mvlAssetRepartitionHolder* holder, int c, int renderingType);
/** Empties the entity list; the next entity gets index 0 again. */
MVL_C_API void mvlClearRenderInfos(mvlAssetRepartitionHolder* holder);
/** Chooses the meshes of every entity and draws their shader values. */
MVL_C_API void mvlComputeAssetRepartition(mvlAssetRepartitionHolder* holder);
/** Seed of the shader values (taken as unsigned). */
MVL_C_API void mvlSetAssetRepartitionSeed(mvlAssetRepartitionHolder* holder, int seed);
/** Number of rendering types of character c; 0 when out of range. */
MVL_C_API int mvlGetRenderingTypeCount(mvlAssetRepartitionHolder* holder, int c);
/** Name of rendering type r of character c; null when out of range. */
MVL_C_API const char* mvlGetRenderingTypeName(mvlAssetRepartitionHolder* holder, int c, int r);
/** Number of meshes chosen for entity e by the last computation; 0 when out of range. */
MVL_C_API int mvlGetMeshAssetCountForEntity(mvlAssetRepartitionHolder* holder, int e);
/** Name of the i-th mesh chosen for entity e; null when out of range. */
MVL_C_API const char* mvlGetMeshNameInMeshAssetForEntity(mvlAssetRepartitionHolder* holder, int e,
                                                         int i);
/** Geometry file of entity e's character ("" when it has none); null when out of range. */
MVL_C_API const char* mvlGetGeometryFileForRenderInfo(mvlAssetRepartitionHolder* holder, int e);
/** Geometry file of character c ("" when it has none); null when out of range. */
MVL_C_API const char* mvlGetGeometryFile(mvlAssetRepartitionHolder* holder, int c);
/** Stores entity e's value of the shader attribute named name in *value and returns 1; returns
    0 (value untouched) for an unknown name, a value that is not a number (vectors), an entity
    without values, or a null name or value. */
MVL_C_API int mvlGetShaderDataAttribute(mvlAssetRepartitionHolder* holder, int e, const char* name,
                                        float* value);
