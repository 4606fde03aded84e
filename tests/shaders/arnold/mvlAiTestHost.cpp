// Test host of the Arnold node interface: declared parameters, node instances, per-sample inputs.
#include "mvlAiTestHost.h"

#include <atomic>
#include <cstdlib>

namespace
{

// Per thread, the index of every parameter evaluated, in call order, until takeEvaluatedParams
// drains it.
thread_local std::vector<int> t_evaluatedParams;
// Counts failed evaluations across all threads; nothing here resets it.
std::atomic<int> s_hostErrors{0};

// Parameters are appended in declaration order, so a parameter's index is its position in that
// order.
void declare(AtList* params, const char* name, int type, AtShaderValue value)
{
    params->params.push_back({name, type, value});
}

// The value of parameter `index` for the sample, or null (and a host error) when the node has
// no such parameter of that type.
bool evaluate(AtShaderGlobals* sg, const AtNode* node, int index, int type, AtShaderValue& value)
{
    // The index is recorded before it is checked, so a failed evaluation is listed too.
    t_evaluatedParams.push_back(index);
    if (node == nullptr || sg == nullptr || index < 0 ||
        index >= static_cast<int>(node->params.size()) || node->params[index].type != type)
    {
        ++s_hostErrors;
        return false;
    }
    // bindings runs parallel to params; createNode sizes it to match.
    const AtNode::Binding& binding = node->bindings[index];
    if (binding.upstream)
    {
        // A connected upstream function comes before any constant set on the parameter.
        value = binding.upstream(*sg);
    }
    else
    {
        // Without a connection, a set constant is used, and otherwise the declared default.
        value = binding.isSet ? binding.constant : node->params[index].defaultValue;
    }
    return true;
}

} // namespace

// The second argument is ignored here.
AI_API void AiNodeParamRGB(AtList* params, int, const char* name, float r, float g, float b)
{
    AtShaderValue value;
    value.RGB = {r, g, b};
    declare(params, name, AI_TYPE_RGB, value);
}

AI_API void AiNodeParamFlt(AtList* params, int, const char* name, float value)
{
    AtShaderValue v;
    v.FLT = value;
    declare(params, name, AI_TYPE_FLOAT, v);
}

AI_API void AiNodeParamInt(AtList* params, int, const char* name, int value)
{
    AtShaderValue v;
    v.INT = value;
    declare(params, name, AI_TYPE_INT, v);
}

AI_API AtRGB AiShaderEvalParamFuncRGB(AtShaderGlobals* sg, const AtNode* node, int paramIndex)
{
    AtShaderValue value;
    // A failed evaluation returns zero, as do the float and int forms.
    return evaluate(sg, node, paramIndex, AI_TYPE_RGB, value) ? value.RGB : AtRGB{0, 0, 0};
}

AI_API float AiShaderEvalParamFuncFlt(AtShaderGlobals* sg, const AtNode* node, int paramIndex)
{
    AtShaderValue value;
    return evaluate(sg, node, paramIndex, AI_TYPE_FLOAT, value) ? value.FLT : 0.0f;
}

AI_API int AiShaderEvalParamFuncInt(AtShaderGlobals* sg, const AtNode* node, int paramIndex)
{
    AtShaderValue value;
    return evaluate(sg, node, paramIndex, AI_TYPE_INT, value) ? value.INT : 0;
}

namespace mvl
{
namespace test
{
namespace
{

// Aborts on a bad index or type; otherwise it resets the binding first, so setting a constant
// removes any connection and connecting removes any constant.
AtNode::Binding& bindingOf(AtNode& node, int index, int type)
{
    if (index < 0 || index >= static_cast<int>(node.params.size()) ||
        node.params[index].type != type)
    {
        std::abort(); // a test set-up error
    }
    node.bindings[index] = AtNode::Binding();
    node.bindings[index].isSet = true;
    return node.bindings[index];
}

} // namespace

// The node is built from the library's declared parameters, then initialize and update run once;
// the deleter calls finish before freeing, when the last shared_ptr goes.
std::shared_ptr<AtNode> createNode(const AtNodeLib& lib)
{
    AtList list;
    lib.methods->parameters(&list);
    std::shared_ptr<AtNode> node(new AtNode,
                                 [](AtNode* n)
                                 {
                                     n->methods->finish(n);
                                     delete n;
                                 });
    node->methods = lib.methods;
    node->params = list.params;
    node->bindings.resize(list.params.size());
    node->methods->initialize(node.get());
    node->methods->update(node.get());
    return node;
}

void setConstant(AtNode& node, int index, const AtRGB& value)
{
    bindingOf(node, index, AI_TYPE_RGB).constant.RGB = value;
}

void setConstant(AtNode& node, int index, float value)
{
    bindingOf(node, index, AI_TYPE_FLOAT).constant.FLT = value;
}

void setConstant(AtNode& node, int index, int value)
{
    bindingOf(node, index, AI_TYPE_INT).constant.INT = value;
}

void connectRGB(AtNode& node, int index, std::function<AtRGB(const AtShaderGlobals&)> upstream)
{
    bindingOf(node, index, AI_TYPE_RGB).upstream = [upstream](const AtShaderGlobals& sg)
    {
        AtShaderValue value;
        value.RGB = upstream(sg);
        return value;
    };
}

void connectFlt(AtNode& node, int index, std::function<float(const AtShaderGlobals&)> upstream)
{
    bindingOf(node, index, AI_TYPE_FLOAT).upstream = [upstream](const AtShaderGlobals& sg)
    {
        AtShaderValue value;
        value.FLT = upstream(sg);
        return value;
    };
}

void connectInt(AtNode& node, int index, std::function<int(const AtShaderGlobals&)> upstream)
{
    bindingOf(node, index, AI_TYPE_INT).upstream = [upstream](const AtShaderGlobals& sg)
    {
        AtShaderValue value;
        value.INT = upstream(sg);
        return value;
    };
}

AtRGB shadeSample(AtNode& node, int x, int y)
{
    AtShaderGlobals sg = {};
    sg.x = x;
    sg.y = y;
    // Coordinates are scaled by 64: x = 32 gives u = 0.5.
    sg.u = static_cast<float>(x) / 64.0f;
    sg.v = static_cast<float>(y) / 64.0f;
    // The output starts at -1 in each channel, so a shader that writes nothing is visible.
    sg.out.RGB = {-1.0f, -1.0f, -1.0f};
    node.methods->evaluate(&node, &sg);
    return sg.out.RGB;
}

std::vector<int> takeEvaluatedParams()
{
    std::vector<int> evaluated;
    // Swapping hands back the list and leaves this thread's list empty.
    evaluated.swap(t_evaluatedParams);
    return evaluated;
}

int hostErrorCount()
{
    return s_hostErrors.load();
}

} // namespace test
} // namespace mvl
