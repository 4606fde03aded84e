// Stand-in for the renderer's node interface: only the declarations the crowd shader nodes use.
#pragma once

// This header is the whole boundary between the shader library and the renderer. It declares, in
// the renderer's own names, the node loader record, the node method table, parameter declaration
// with defaults, per-sample parameter evaluation and the shader globals with their output colour.
// The functions are provided by the renderer process that loads the library. A build against the
// renderer's own headers replaces this folder (MVL_ARNOLD_<version>_INTERFACE_DIR) with one that
// includes them; the shader sources stay unchanged.
//
// MVL_AI_VERSION is the renderer version string the library was built for ("4.1.3.3", "4.2.0.5").

#ifndef MVL_AI_VERSION
#error "MVL_AI_VERSION must name the renderer version, e.g. \"4.2.0.5\""
#endif

/// Version string of the renderer this library is built for.
#define AI_VERSION MVL_AI_VERSION

/// Declares a function the renderer process provides.
#define AI_API extern "C" __attribute__((visibility("default")))

/// Node kinds.
enum
{
    AI_NODE_SHADER = 1,
};

/// Parameter and output types.
enum
{
    AI_TYPE_INT = 1,
    AI_TYPE_FLOAT = 2,
    AI_TYPE_RGB = 3,
};

/// Colour, three floats.
struct AtRGB
{
    float r, g, b;
};

/// A node instance and the list of parameters being declared; owned by the renderer.
struct AtNode;
struct AtList;

/// The result slot of a shader evaluation.
union AtShaderValue
{
    AtRGB RGB;
    float FLT;
    int INT;
};

/// State of one shading sample; the renderer fills it and reads `out` after the evaluation.
/// One sample is shaded by one thread.
struct AtShaderGlobals
{
    int x, y;   ///< raster position of the sample
    float u, v; ///< surface coordinates of the sample
    int tid;    ///< renderer thread index
    AtShaderValue out;
};

/// Operations of one node type. `parameters` declares the parameters in order (their index is
/// the declaration position); `evaluate` writes the sample's result into `sg->out`.
struct AtNodeMethods
{
    void (*parameters)(AtList* params);
    void (*initialize)(AtNode* node);
    void (*update)(AtNode* node);
    void (*finish)(AtNode* node);
    void (*evaluate)(AtNode* node, AtShaderGlobals* sg);
};

/// What `NodeLoader` fills for each node type of a library.
struct AtNodeLib
{
    int node_type;
    int output_type;
    const char* name;
    const AtNodeMethods* methods;
    char version[32];
};

/// Signature of the library entry point: describes node type `i` in `*node`; false past the last.
extern "C" typedef bool (*AtNodeLoaderFunc)(int i, AtNodeLib* node);

/// Declare a parameter with its default; `varOffset` is -1 (no direct storage).
AI_API void AiNodeParamRGB(AtList* params, int varOffset, const char* name, float r, float g,
                           float b);
AI_API void AiNodeParamFlt(AtList* params, int varOffset, const char* name, float value);
AI_API void AiNodeParamInt(AtList* params, int varOffset, const char* name, int value);

/// Value of parameter `paramIndex` of `node` for the sample `sg` (a connected input is shaded for
/// that sample; an unconnected one gives its value or default). Safe from any thread.
AI_API AtRGB AiShaderEvalParamFuncRGB(AtShaderGlobals* sg, const AtNode* node, int paramIndex);
AI_API float AiShaderEvalParamFuncFlt(AtShaderGlobals* sg, const AtNode* node, int paramIndex);
AI_API int AiShaderEvalParamFuncInt(AtShaderGlobals* sg, const AtNode* node, int paramIndex);
