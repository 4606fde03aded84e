// Stand-in for the renderer's RIS pattern interface: only the declarations the crowd patterns use.
#pragma once

// This header is the whole boundary between the pattern plug-ins and the renderer. It declares, in
// the renderer's own names, the pattern base class and its plug-in operations, the parameter
// description records, and the shading context with parameter evaluation, memory allocation and the
// render-state attribute query. A build against the renderer's own headers replaces this folder
// (MVL_RENDERMAN_<version>_INTERFACE_DIR) with one that includes them; the plug-ins stay unchanged.
//
// It therefore stands in for these operations of the renderer's interface and declares nothing
// else: RixShadingContext::numPts, EvalParam (float, colour and string results), Allocate and
// GetRixInterface; RixInterface::GetVersion and RixRenderState::GetAttribute;
// RixContext::GetRixInterface; RixShadingPlugin::GetInterfaceVersion, Init,
// Finalize, GetParamTable, Synchronize and CreateInstanceData; RixPattern::ComputeOutputParams;
// the records RixSCParamInfo and RixPattern::OutputSpec; the entry points CreateRixPattern and
// DestroyRixPattern. Helpers of our own (typed allocation, uniform and per-point evaluation) are
// free functions on the plug-in side, in ../mvlRixPatternSupport.h, written over these operations.
//
// MVL_RIX_VERSION selects the renderer generation (19 or 20). The generations report different
// pattern interface versions and order the shading-context operations differently in its virtual
// table, so a plug-in runs only in the renderer generation it was built for.

#include <cstddef>

#ifndef MVL_RIX_VERSION
#error "MVL_RIX_VERSION must be 19 or 20"
#endif

typedef float RtFloat;
typedef int RtInt;
typedef void* RtPointer;
typedef const void* RtConstPointer;
typedef const char* RtConstString;

/// Linear RGB colour, three floats in memory.
struct RtColorRGB
{
    RtFloat r, g, b;
};

#if MVL_RIX_VERSION == 19
/// Interface version reported by patterns built for this renderer generation.
constexpr int k_RixPatternVersion = 103;
#elif MVL_RIX_VERSION == 20
constexpr int k_RixPatternVersion = 200;
#else
#error "MVL_RIX_VERSION must be 19 or 20"
#endif

/// Value type of a pattern parameter.
enum RixSCType
{
    k_RixSCInvalidType = 0,
    k_RixSCInteger,
    k_RixSCFloat,
    k_RixSCColor,
    k_RixSCString,
};

/// Whether a parameter is read by the pattern or written by it.
enum RixSCAccess
{
    k_RixSCInput = 0,
    k_RixSCOutput,
};

/// How many values an evaluated parameter or an output holds: none (evaluation failed), one for
/// all points, or one per shading point.
enum RixSCDetail
{
    k_RixSCInvalidDetail = 0,
    k_RixSCUniform,
    k_RixSCVarying,
};

/// One parameter of a pattern's table. A table is an array ended by a default-constructed record,
/// whose name is null. A parameter's id is its position in the table.
struct RixSCParamInfo
{
    constexpr RixSCParamInfo(const char* paramName, RixSCType paramType,
                             RixSCAccess paramAccess = k_RixSCInput)
        : name(paramName), type(paramType), access(paramAccess)
    {
    }
    /// The end-of-table record.
    constexpr RixSCParamInfo() : name(nullptr), type(k_RixSCInvalidType), access(k_RixSCInput) {}

    const char* name;
    RixSCType type;
    RixSCAccess access;
};

/// Identifiers of the renderer services a plug-in can ask for.
enum RixInterfaceId
{
    k_RixRenderState = 0,
};

/// Base of the renderer services handed out by the shading context.
class RixInterface
{
public:
    /// Version of this service's interface.
    virtual int GetVersion() const = 0;

protected:
    virtual ~RixInterface() = default;
};

/// Render-state service: attributes of the primitive being shaded.
class RixRenderState : public RixInterface
{
public:
    /// Copies at most `resultSize` bytes of the attribute `name` of the shaded primitive into
    /// `result`, and its type and value count into `resultType` and `resultCount` when those are
    /// not null. Returns 0 when the attribute exists and was copied, non-zero otherwise (then
    /// `result` is left as it was).
    virtual int GetAttribute(const char* name, void* result, int resultSize, RixSCType* resultType,
                             int* resultCount) const = 0;
};

/// Renderer context handed to plug-in start and end; the patterns do not use it.
class RixContext
{
public:
    virtual RixInterface* GetRixInterface(RixInterfaceId id) const = 0;

protected:
    virtual ~RixContext() = default;
};

/// Renderer-owned list of an instance's parameter values (opaque to the patterns).
class RixParameterList;

/// A batch of shading points that one pattern call evaluates. Owned by the renderer and used by
/// one thread at a time; memory it allocates lives until the batch has been shaded.
class RixShadingContext
{
public:
    /// Number of shading points of the batch (may be 0).
    int numPts = 0;

#if MVL_RIX_VERSION == 19
    /// Allocates `count` values of `size` bytes each, aligned for any scalar type, from memory the
    /// renderer releases after the batch. Returns null only when out of memory.
    virtual void* Allocate(std::size_t count, std::size_t size) const = 0;
    /// Renderer service `id` for this batch, or null when the renderer offers none.
    virtual RixInterface* GetRixInterface(RixInterfaceId id) const = 0;
#endif

    /// Evaluates input parameter `id` (`arrayIndex` -1 for a non-array parameter) into `*result`:
    /// one value for a uniform result, `numPts` values for a varying one. An unset parameter gives
    /// `dflt`. `promoteToVarying` asks for one value per point even when the value is uniform.
    /// The values live as long as the batch.
    virtual RixSCDetail EvalParam(int id, int arrayIndex, const RtFloat** result,
                                  const RtFloat* dflt = nullptr,
                                  bool promoteToVarying = false) const = 0;
    virtual RixSCDetail EvalParam(int id, int arrayIndex, const RtColorRGB** result,
                                  const RtColorRGB* dflt = nullptr,
                                  bool promoteToVarying = false) const = 0;
    virtual RixSCDetail EvalParam(int id, int arrayIndex, const RtConstString** result,
                                  const RtConstString* dflt = nullptr,
                                  bool promoteToVarying = false) const = 0;

#if MVL_RIX_VERSION == 20
    virtual RixInterface* GetRixInterface(RixInterfaceId id) const = 0;
    virtual void* Allocate(std::size_t count, std::size_t size) const = 0;
#endif

protected:
    virtual ~RixShadingContext() = default;
};

/// Base of every shading plug-in: start, end, parameter table and instance operations.
class RixShadingPlugin
{
public:
    /// Per-instance data a plug-in may create from the instance's parameter values.
    struct InstanceData
    {
        RtPointer data = nullptr;
        std::size_t datalen = 0;
        void (*freefunc)(RtPointer data) = nullptr;
        /// Parameter table of this instance, or null to use `GetParamTable`.
        const RixSCParamInfo* paramtable = nullptr;
    };

    /// Messages of `Synchronize`.
    enum SyncMsg
    {
        k_SyncRenderBegin = 0,
        k_SyncRenderEnd,
    };

    virtual ~RixShadingPlugin() = default;

    /// Version of the plug-in interface the plug-in was built against.
    virtual int GetInterfaceVersion() const = 0;
    /// Called once after loading; returns 0 on success.
    virtual int Init(RixContext& ctx, const char* pluginPath) = 0;
    /// Called once before unloading.
    virtual void Finalize(RixContext& ctx) = 0;
    /// Parameter table ended by the empty record; lives as long as the plug-in is loaded.
    virtual const RixSCParamInfo* GetParamTable() = 0;
    /// Render progress notifications; the default ignores them.
    virtual void Synchronize(RixContext& ctx, SyncMsg msg, const RixParameterList* params)
    {
        (void)ctx;
        (void)msg;
        (void)params;
    }
    /// Creates per-instance data; the default creates none and returns -1.
    virtual int CreateInstanceData(RixContext& ctx, const char* handle,
                                   const RixParameterList* params, InstanceData* instance)
    {
        (void)ctx;
        (void)handle;
        (void)params;
        (void)instance;
        return -1;
    }
};

/// A pattern: computes output parameters for a batch of shading points.
class RixPattern : public RixShadingPlugin
{
public:
    /// One computed output: the parameter id, its detail and its values (allocated through the
    /// shading context).
    struct OutputSpec
    {
        int paramId;
        RixSCDetail detail;
        RtPointer value;
    };

    int GetInterfaceVersion() const override { return k_RixPatternVersion; }

    /// Computes the outputs of one batch. Sets `*noutputs` and `*outputs` (allocated through
    /// `sctx`) and returns 0 on success. Called concurrently from many threads on the same
    /// instance.
    virtual int ComputeOutputParams(const RixShadingContext* sctx, RtInt* noutputs,
                                    OutputSpec** outputs, RtConstPointer instanceData,
                                    const RixSCParamInfo* instanceTable) = 0;
};

/// Entry points every pattern library exports with C linkage.
extern "C" typedef RixPattern* (*RixCreatePatternFunc)();
extern "C" typedef void (*RixDestroyPatternFunc)(RixPattern* pattern);
