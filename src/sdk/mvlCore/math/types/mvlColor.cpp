// HSL colour conversions and the HSL colour change.
#include "mvlCore/math/types/mvlColor.h"

#include "mvlCore/math/types/mvlMathDefs.h"

#include <cmath>

namespace mvl
{

namespace
{
// Single-precision thirds and sixths, the values the shading plug-ins use as well.
constexpr float kOneThird = 0.33333334f;
// The thirds shift the red and blue hues in hslToRgb; the sixth and two thirds bound the rising
// and falling ramps of hueToRgb.
constexpr float kOneSixth = 0.16666667f;
constexpr float kTwoThirds = 0.6666667f;
} // namespace

void rbgToHsl(float r, float g, float b, float& h, float& s, float& l)
{
    const float mx = r > g ? (r > b ? r : b) : (g > b ? g : b);
    const float mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
    l = (mx + mn) * 0.5f;
    // Equal extremes are a grey: hue and saturation become 0, and returning here keeps d below
    // from being zero.
    if (mx == mn)
    {
        h = 0.0f;
        s = 0.0f;
        return;
    }
    const float d = mx - mn;
    s = l < 0.5f ? d / (mx + mn) : d / (2.0f - mx - mn);
    if (mx == r)
    {
        h = (g - b) / d;
    }
    else if (mx == g)
    {
        h = (b - r) / d + 2.0f;
    }
    else
    {
        h = (r - g) / d + 4.0f;
    }
    // The hue is counted in sixths and then scaled to [0, 1). For r = 1, g = 0, b = 0.5 it is (0 -
    // 0.5) / 1 = -0.5, then -0.0833, and the +1 wraps it to 0.9167.
    h /= 6.0f;
    if (h < 0.0f)
    {
        h += 1.0f;
    }
}

float hueToRgb(float p, float q, float t)
{
    // For h in [0, 1) the channel offsets keep t within (-1/3, 4/3), so one step of +-1 is enough.
    if (t < 0.0f)
    {
        t += 1.0f;
    }
    if (t > 1.0f)
    {
        t -= 1.0f;
    }
    if (t < kOneSixth)
    {
        return p + (q - p) * 6.0f * t;
    }
    if (t < 0.5f)
    {
        return q;
    }
    if (t < kTwoThirds)
    {
        return p + (q - p) * (kTwoThirds - t) * 6.0f;
    }
    return p;
}

void hslToRgb(float h, float s, float l, float& r, float& g, float& b)
{
    if (s == 0.0f)
    {
        r = l;
        g = l;
        b = l;
        return;
    }
    // q is the top of the ramp and p = 2l - q the bottom: l = 0.5 with s = 1 gives q = 1 and p =
    // 0.
    const float q = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
    const float p = 2.0f * l - q;
    r = hueToRgb(p, q, h + kOneThird);
    g = hueToRgb(p, q, h);
    b = hueToRgb(p, q, h - kOneThird);
}

void changeColorHSL(float r, float g, float b, float h, float s, float l, float& outR, float& outG,
                    float& outB)
{
    h = clampf(h, -1.0f, 1.0f);
    s = clampf(s, -1.0f, 1.0f);
    l = clampf(l, -1.0f, 1.0f);
    float hue;
    float sat;
    float light;
    rbgToHsl(r, g, b, hue, sat, light);
    // The sum is taken in double, and fmod keeps its sign, so a negative result needs +1: hue 0.1
    // with h = -1 gives -0.4, then 0.6.
    double turned = std::fmod(static_cast<double>(hue) + static_cast<double>(h) / 2.0, 1.0);
    if (turned < 0.0)
    {
        turned += 1.0;
    }
    hue = static_cast<float>(turned);
    // Saturation 0.4 with s = 0.5 becomes 0.4 + 0.5 * 0.6 = 0.7; with s = -0.5 it becomes 0.4 -
    // 0.2 = 0.2.
    sat = s > 0.0f ? sat + s * (1.0f - sat) : sat + s * sat;
    light = l > 0.0f ? light + l * (1.0f - light) : light + l * light;
    hslToRgb(hue, sat, light, outR, outG, outB);
}

bool compareColors(uint32_t a, ComparisonOperator::Value op, uint32_t b)
{
    const uint32_t rgbA = a & 0x00ffffffu;
    const uint32_t rgbB = b & 0x00ffffffu;
    if (op == ComparisonOperator::Different)
    {
        return rgbA != rgbB;
    }
    // Equal and any value outside 2 to 5 fall through to the exact RGB comparison.
    if (op < ComparisonOperator::LessOrEqual || op > ComparisonOperator::GreaterOrEqual)
    {
        return rgbA == rgbB;
    }
    float h;
    float s;
    float la;
    float lb;
    // h and s are scratch shared by both calls, and only lightness is compared, in byte units:
    // pure red 0x000000ff has lightness (255 + 0) / 2 = 127.5.
    rbgToHsl(static_cast<float>(a & 0xffu), static_cast<float>((a >> 8) & 0xffu),
             static_cast<float>((a >> 16) & 0xffu), h, s, la);
    rbgToHsl(static_cast<float>(b & 0xffu), static_cast<float>((b >> 8) & 0xffu),
             static_cast<float>((b >> 16) & 0xffu), h, s, lb);
    switch (op)
    {
    case ComparisonOperator::LessOrEqual:
        return la <= lb;
    case ComparisonOperator::Less:
        return la < lb;
    case ComparisonOperator::Greater:
        return la > lb;
    default:
        return la >= lb;
    }
}

} // namespace mvl
