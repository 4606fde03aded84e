// Shader node "CrowdHSLShaderArnold": the HSL colour change of its input colour per sample.
#include "mvlArnoldColor.h"
#include "mvlArnoldNodesPrivate.h"

namespace mvl
{
namespace crowd
{
namespace arnoldshaders
{
namespace
{

// Parameter indices, in declaration order.
enum HslParam
{
    kInColor = 0,
    kHue,
    kSaturation,
    kLightness,
};

void hslParameters(AtList* params)
{
    AiNodeParamRGB(params, -1, "inColor", kUnconnectedColor.r, kUnconnectedColor.g,
                   kUnconnectedColor.b);
    AiNodeParamFlt(params, -1, "h", 0.0f);
    AiNodeParamFlt(params, -1, "s", 0.0f);
    AiNodeParamFlt(params, -1, "l", 0.0f);
}

void hslInitialize(AtNode*) {}
void hslUpdate(AtNode*) {}
void hslFinish(AtNode*) {}

void hslEvaluate(AtNode* node, AtShaderGlobals* sg)
{
    const AtRGB in = AiShaderEvalParamFuncRGB(sg, node, kInColor);
    const float h = AiShaderEvalParamFuncFlt(sg, node, kHue);
    const float s = AiShaderEvalParamFuncFlt(sg, node, kSaturation);
    const float l = AiShaderEvalParamFuncFlt(sg, node, kLightness);
    AtRGB out;
    changeColorHSL(in.r, in.g, in.b, h, s, l, out.r, out.g, out.b);
    sg->out.RGB = out;
}

} // namespace

const AtNodeMethods kCrowdHslShaderMethods = {hslParameters, hslInitialize, hslUpdate, hslFinish,
                                              hslEvaluate};

} // namespace arnoldshaders
} // namespace crowd
} // namespace mvl
