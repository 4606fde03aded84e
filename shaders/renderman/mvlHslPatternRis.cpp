// RenderMan pattern that shifts a colour's hue and scales its saturation and lightness per point.
#include "mvlHslShift.h"
#include "mvlRixPatternSupport.h"
#include "mvlShaderExport.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace mvl
{
namespace crowd
{
namespace renderman
{
namespace
{

float clampParameter(float x)
{
    return std::max(-1.0f, std::min(x, 1.0f));
}

// RGB to hue, saturation, lightness; hue in [0, 1).
void rgbToHsl(float r, float g, float b, float& hue, float& sat, float& light)
{
    const float mx = std::max(r, std::max(g, b));
    const float mn = std::min(r, std::min(g, b));
    light = (mx + mn) / 2.0f;
    if (mx == mn)
    {
        hue = 0.0f;
        sat = 0.0f;
        return;
    }
    const float d = mx - mn;
    sat = light < 0.5f ? d / (mx + mn) : d / (2.0f - mx - mn);
    if (mx == r)
    {
        hue = (g - b) / d;
    }
    else if (mx == g)
    {
        hue = (b - r) / d + 2.0f;
    }
    else
    {
        hue = (r - g) / d + 4.0f;
    }
    hue /= 6.0f;
    if (hue < 0.0f)
    {
        hue += 1.0f;
    }
}

// One channel of HSL to RGB; t is wrapped into [0, 1) first.
float hueToChannel(float p, float q, float t)
{
    return hsl::hueBand(p, q, t - std::floor(t));
}

RtColorRGB hslToRgb(float hue, float sat, float light)
{
    if (sat == 0.0f)
    {
        return {light, light, light};
    }
    const float q = light <= 0.5f ? light * (1.0f + sat) : light + sat - light * sat;
    const float p = 2.0f * light - q;
    return {hueToChannel(p, q, hue + hsl::kOneThird), hueToChannel(p, q, hue),
            hueToChannel(p, q, hue - hsl::kOneThird)};
}

// The parameters of one call, already clamped to [-1, 1].
struct HslShift
{
    float h, s, l;
};

RtColorRGB changeColorHsl(const RtColorRGB& in, const HslShift& shift)
{
    float hue, sat, light;
    rgbToHsl(in.r, in.g, in.b, hue, sat, light);
    return hslToRgb(hsl::turnHue(hue, shift.h), hsl::pushToward(sat, shift.s),
                    hsl::pushToward(light, shift.l));
}

} // namespace

/// Pattern "outValue" = "inValue" with its hue turned by h/2 of a circle and its saturation and
/// lightness pushed toward 1 or 0 by s and l (each clamped to [-1, 1]).
class CrowdHslShaderRendermanRis final : public RixPattern
{
public:
    enum ParamId
    {
        k_outValue = kOutValueId,
        k_inValue,
        k_h,
        k_s,
        k_l,
    };

    int Init(RixContext&, const char*) override { return 0; }
    void Finalize(RixContext&) override {}

    const RixSCParamInfo* GetParamTable() override
    {
        static const RixSCParamInfo s_table[] = {
            RixSCParamInfo("outValue", k_RixSCColor, k_RixSCOutput),
            RixSCParamInfo("inValue", k_RixSCColor),
            RixSCParamInfo("h", k_RixSCFloat),
            RixSCParamInfo("s", k_RixSCFloat),
            RixSCParamInfo("l", k_RixSCFloat),
            RixSCParamInfo(),
        };
        return s_table;
    }

    int ComputeOutputParams(const RixShadingContext* sctx, RtInt* noutputs, OutputSpec** outputs,
                            RtConstPointer, const RixSCParamInfo*) override
    {
        const PointValues<RtColorRGB> in = evalVarying(sctx, k_inValue, _defaultColor);
        const HslShift shift = {clampParameter(evalUniform(sctx, k_h, _defaultFloat)),
                                clampParameter(evalUniform(sctx, k_s, _defaultFloat)),
                                clampParameter(evalUniform(sctx, k_l, _defaultFloat))};
        RtColorRGB* out = nullptr;
        if (!allocateOutput(sctx, noutputs, outputs, &out))
        {
            return kOutOfMemory;
        }
        for (int i = 0; i < sctx->numPts; ++i)
        {
            out[i] = changeColorHsl(in[i], shift);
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
    return new (std::nothrow) mvl::crowd::renderman::CrowdHslShaderRendermanRis();
}

extern "C" MVL_SHADER_EXPORT void DestroyRixPattern(RixPattern* pattern)
{
    delete pattern;
}
