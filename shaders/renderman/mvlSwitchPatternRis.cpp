// RenderMan pattern that picks one of ten input colours by a numeric selector.
#include "mvlRixPatternSupport.h"
#include "mvlShaderExport.h"

#include <cmath>
#include <new>

namespace mvl
{
namespace crowd
{
namespace renderman
{

/// Pattern "outValue" = "shader<n>" where n = selector - startOffset is exactly one of the whole
/// numbers 0 to 9, and "defaultShader" for any other difference (negative, 10 or more, fractional).
class CrowdSwitchShaderRendermanRis final : public RixPattern
{
public:
    static constexpr int kShaderCount = 10;

    enum ParamId
    {
        k_outValue = kOutValueId,
        k_selector,
        k_startOffset,
        k_defaultShader,
        k_shader0,
    };

    int Init(RixContext&, const char*) override { return 0; }
    void Finalize(RixContext&) override {}

    const RixSCParamInfo* GetParamTable() override
    {
        static const RixSCParamInfo s_table[] = {
            RixSCParamInfo("outValue", k_RixSCColor, k_RixSCOutput),
            RixSCParamInfo("selector", k_RixSCFloat),
            RixSCParamInfo("startOffset", k_RixSCFloat),
            RixSCParamInfo("defaultShader", k_RixSCColor),
            RixSCParamInfo("shader0", k_RixSCColor),
            RixSCParamInfo("shader1", k_RixSCColor),
            RixSCParamInfo("shader2", k_RixSCColor),
            RixSCParamInfo("shader3", k_RixSCColor),
            RixSCParamInfo("shader4", k_RixSCColor),
            RixSCParamInfo("shader5", k_RixSCColor),
            RixSCParamInfo("shader6", k_RixSCColor),
            RixSCParamInfo("shader7", k_RixSCColor),
            RixSCParamInfo("shader8", k_RixSCColor),
            RixSCParamInfo("shader9", k_RixSCColor),
            RixSCParamInfo(),
        };
        return s_table;
    }

    int ComputeOutputParams(const RixShadingContext* sctx, RtInt* noutputs, OutputSpec** outputs,
                            RtConstPointer, const RixSCParamInfo*) override
    {
        const float selector = evalUniform(sctx, k_selector, _defaultFloat);
        const float startOffset = evalUniform(sctx, k_startOffset, _defaultFloat);
        PointValues<RtColorRGB> source = evalVarying(sctx, k_defaultShader, _defaultColor);

        // The range test comes first so that the conversion to int below is always defined
        // (a NaN difference fails every comparison and keeps the default).
        const float diff = selector - startOffset;
        if (diff >= 0.0f && diff <= kShaderCount - 1 && diff == std::floor(diff))
        {
            source = evalVarying(sctx, k_shader0 + static_cast<int>(diff), _defaultColor);
        }

        RtColorRGB* out = nullptr;
        if (!allocateOutput(sctx, noutputs, outputs, &out))
        {
            return kOutOfMemory;
        }
        for (int i = 0; i < sctx->numPts; ++i)
        {
            out[i] = source[i];
        }
        return 0;
    }

private:
    // Values handed to the renderer for unset parameters.
    const RtColorRGB _defaultColor = {0.0f, 0.0f, 0.0f};
    const RtFloat _defaultFloat = 0.0f;
};

} // namespace renderman
} // namespace crowd
} // namespace mvl

extern "C" MVL_SHADER_EXPORT RixPattern* CreateRixPattern()
{
    return new (std::nothrow) mvl::crowd::renderman::CrowdSwitchShaderRendermanRis();
}

extern "C" MVL_SHADER_EXPORT void DestroyRixPattern(RixPattern* pattern)
{
    delete pattern;
}
