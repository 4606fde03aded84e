// Method tables of the crowd shader nodes, shared between the node sources and the loader.
#pragma once

#include "mvlAiInterface.h"

namespace mvl
{
namespace crowd
{
namespace arnoldshaders
{

/// Default of every colour input: the orange that marks an unconnected input in a render.
constexpr AtRGB kUnconnectedColor = {1.0f, 0.47f, 0.0f};

/// Node "CrowdHSLShaderArnold".
extern const AtNodeMethods kCrowdHslShaderMethods;
/// Node "CrowdSwitchShaderArnold".
extern const AtNodeMethods kCrowdSwitchShaderMethods;

} // namespace arnoldshaders
} // namespace crowd
} // namespace mvl
