// Test host of the Arnold node interface: declared parameters, node instances, per-sample inputs.
#pragma once

#include "mvlAiInterface.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

/// A parameter as the node declared it.
struct AiDeclaredParam
{
    std::string name;
    int type;
    AtShaderValue defaultValue;
};

/// The parameter list a node type declares through AiNodeParam*.
struct AtList
{
    std::vector<AiDeclaredParam> params;
};

/// A node instance: its type's methods and declared parameters, and what each parameter is bound
/// to (nothing: its default; a constant; or an upstream node shaded per sample).
struct AtNode
{
    using Upstream = std::function<AtShaderValue(const AtShaderGlobals&)>;
    struct Binding
    {
        bool isSet = false;
        AtShaderValue constant = {};
        Upstream upstream;
    };

    const AtNodeMethods* methods = nullptr;
    std::vector<AiDeclaredParam> params;
    std::vector<Binding> bindings;
};

namespace mvl
{
namespace test
{

/// Creates a node of the type `lib` describes: declares its parameters, then initialises and
/// updates it. The node's finish function runs when the returned pointer is destroyed.
std::shared_ptr<AtNode> createNode(const AtNodeLib& lib);

/// Binds parameter `index` to a constant, or to an upstream node giving a value per sample.
void setConstant(AtNode& node, int index, const AtRGB& value);
void setConstant(AtNode& node, int index, float value);
void setConstant(AtNode& node, int index, int value);
void connectRGB(AtNode& node, int index, std::function<AtRGB(const AtShaderGlobals&)> upstream);
void connectFlt(AtNode& node, int index, std::function<float(const AtShaderGlobals&)> upstream);
void connectInt(AtNode& node, int index, std::function<int(const AtShaderGlobals&)> upstream);

/// Shades one sample: a fresh shader globals record for raster position (x, y), evaluated by the
/// node; returns the output colour.
AtRGB shadeSample(AtNode& node, int x, int y);

/// Parameter indices the calling thread's evaluations asked for since the last call (the log is
/// per thread); clears it.
std::vector<int> takeEvaluatedParams();

/// Number of evaluation requests the host could not answer (bad index, wrong type) since start.
int hostErrorCount();

} // namespace test
} // namespace mvl
