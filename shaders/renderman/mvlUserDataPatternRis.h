// Shared body of the two RenderMan patterns that output a "user:" attribute of the shaded
// primitive.
#pragma once

#include "mvlRixPatternSupport.h"

#include <cstring>

namespace mvl
{
namespace crowd
{
namespace renderman
{

/// Pattern "outValue" = the primitive attribute named "user:" + "paramName", read as one T
/// (sizeof(T) bytes), or "defaultValue" when the primitive has no such attribute. Every point of
/// the batch gets that one value. `ValueType` is the parameter type of T.
template <class T, RixSCType ValueType> class UserDataPattern : public RixPattern
{
public:
    enum ParamId
    {
        k_outValue = kOutValueId,
        k_paramName,
        k_defaultValue,
    };

    int Init(RixContext&, const char*) override { return 0; }
    void Finalize(RixContext&) override {}

    const RixSCParamInfo* GetParamTable() override
    {
        static const RixSCParamInfo s_table[] = {
            RixSCParamInfo("outValue", ValueType, k_RixSCOutput),
            RixSCParamInfo("paramName", k_RixSCString),
            RixSCParamInfo("defaultValue", ValueType),
            RixSCParamInfo(),
        };
        return s_table;
    }

    int ComputeOutputParams(const RixShadingContext* sctx, RtInt* noutputs, OutputSpec** outputs,
                            RtConstPointer, const RixSCParamInfo*) override
    {
        const T defaultValue = evalUniform(sctx, k_defaultValue, _defaultValue);
        RtConstString name = evalUniform(sctx, k_paramName, _defaultName);
        if (name == nullptr)
        {
            name = "";
        }

        // "user:" + name, of any length, in memory of the batch.
        static constexpr char kPrefix[] = "user:";
        constexpr std::size_t kPrefixLength = sizeof(kPrefix) - 1;
        const std::size_t nameLength = std::strlen(name);
        char* attributeName =
            static_cast<char*>(sctx->Allocate(kPrefixLength + nameLength + 1, sizeof(char)));
        if (attributeName == nullptr)
        {
            *noutputs = 0;
            *outputs = nullptr;
            return kOutOfMemory;
        }
        std::memcpy(attributeName, kPrefix, kPrefixLength);
        std::memcpy(attributeName + kPrefixLength, name, nameLength + 1);

        T value = defaultValue;
        const auto* renderState =
            static_cast<const RixRenderState*>(sctx->GetRixInterface(k_RixRenderState));
        if (renderState != nullptr)
        {
            RixSCType type = k_RixSCInvalidType;
            int count = 0;
            if (renderState->GetAttribute(attributeName, &value, static_cast<int>(sizeof(T)), &type,
                                          &count) != 0)
            {
                value = defaultValue;
            }
        }

        T* out = nullptr;
        if (!allocateOutput(sctx, noutputs, outputs, &out))
        {
            return kOutOfMemory;
        }
        for (int i = 0; i < sctx->numPts; ++i)
        {
            out[i] = value;
        }
        return 0;
    }

private:
    // Values handed to the renderer for unset parameters.
    const T _defaultValue = {};
    const RtConstString _defaultName = "";
};

} // namespace renderman
} // namespace crowd
} // namespace mvl
