// Entry points of the crowd shader library: the node loader and the exported method tables.
#include "mvlArnoldNodesPrivate.h"
#include "mvlShaderExport.h"

#include <cstring>

using mvl::crowd::arnoldshaders::kCrowdHslShaderMethods;
using mvl::crowd::arnoldshaders::kCrowdSwitchShaderMethods;

/// Method table of node "CrowdHSLShaderArnold".
extern "C" MVL_SHADER_EXPORT const AtNodeMethods* const CrowdHSLShaderArnoldMethods =
    &kCrowdHslShaderMethods;
/// Method table of node "CrowdSwitchShaderArnold".
extern "C" MVL_SHADER_EXPORT const AtNodeMethods* const CrowdSwitchShaderArnoldMethods =
    &kCrowdSwitchShaderMethods;

/// Describes node 0 ("CrowdSwitchShaderArnold") or node 1 ("CrowdHSLShaderArnold"): a shader
/// with an RGB output, its method table and the renderer version the library was built for.
/// Returns false for any other index (and for a null record).
extern "C" MVL_SHADER_EXPORT bool NodeLoader(int i, AtNodeLib* node)
{
    if (node == nullptr)
    {
        return false;
    }
    switch (i)
    {
    case 0:
        node->name = "CrowdSwitchShaderArnold";
        node->methods = &kCrowdSwitchShaderMethods;
        break;
    case 1:
        node->name = "CrowdHSLShaderArnold";
        node->methods = &kCrowdHslShaderMethods;
        break;
    default:
        return false;
    }
    node->node_type = AI_NODE_SHADER;
    node->output_type = AI_TYPE_RGB;
    static_assert(sizeof(AI_VERSION) <= sizeof(node->version), "version string too long");
    std::memcpy(node->version, AI_VERSION, sizeof(AI_VERSION));
    return true;
}
