// Shader node "CrowdSwitchShaderArnold": one of ten input colours chosen by an integer selector.
#include "mvlArnoldNodesPrivate.h"

namespace mvl
{
namespace crowd
{
namespace arnoldshaders
{
namespace
{

constexpr int kShaderCount = 10;

// Parameter indices, in declaration order; "shader<n>" is kShader0 + n.
enum SwitchParam
{
    kSelector = 0,
    kStartOffset,
    kDefault,
    kShader0,
};

void switchParameters(AtList* params)
{
    static const char* const kShaderNames[kShaderCount] = {
        "shader0", "shader1", "shader2", "shader3", "shader4",
        "shader5", "shader6", "shader7", "shader8", "shader9"};
    const AtRGB& c = kUnconnectedColor;
    AiNodeParamInt(params, -1, "selector", 0);
    AiNodeParamInt(params, -1, "startOffset", 0);
    AiNodeParamRGB(params, -1, "default", c.r, c.g, c.b);
    for (const char* name : kShaderNames)
    {
        AiNodeParamRGB(params, -1, name, c.r, c.g, c.b);
    }
}

void switchInitialize(AtNode*) {}
void switchUpdate(AtNode*) {}
void switchFinish(AtNode*) {}

void switchEvaluate(AtNode* node, AtShaderGlobals* sg)
{
    const AtRGB fallback = AiShaderEvalParamFuncRGB(sg, node, kDefault);
    const int selector = AiShaderEvalParamFuncInt(sg, node, kSelector);
    const int startOffset = AiShaderEvalParamFuncInt(sg, node, kStartOffset);
    // In 64 bits: the difference of two ints may not fit an int.
    const long long index = static_cast<long long>(selector) - startOffset;
    if (index >= 0 && index < kShaderCount)
    {
        sg->out.RGB = AiShaderEvalParamFuncRGB(sg, node, kShader0 + static_cast<int>(index));
    }
    else
    {
        sg->out.RGB = fallback;
    }
}

} // namespace

const AtNodeMethods kCrowdSwitchShaderMethods = {switchParameters, switchInitialize, switchUpdate,
                                                 switchFinish, switchEvaluate};

} // namespace arnoldshaders
} // namespace crowd
} // namespace mvl
