// RGB/HSL conversions and the HSL colour change of the crowd shader nodes.
#include "mvlArnoldColor.h"

#include "mvlHslShift.h"

#include <algorithm>

namespace mvl
{
namespace crowd
{
namespace arnoldshaders
{

// Example (1, 0, 0.5): mx = 1, mn = 0, L = 0.5, d = 1, S = 1 / (2 - 1) = 1. Red is the maximum, so
// H = (0 - 0.5) + 6 = 5.5, and 5.5 / 6 ≈ 0.917.
void rbgToHsl(float r, float g, float b, float& H, float& S, float& L)
{
    const float mx = std::max(r, std::max(g, b));
    const float mn = std::min(r, std::min(g, b));
    L = (mx + mn) / 2.0f;
    if (mx == mn)
    {
        H = 0.0f;
        S = 0.0f;
        return;
    }
    const float d = mx - mn;
    // The formula depends on lightness, so that S stays in [0, 1] on both sides of L = 0.5.
    S = L < 0.5f ? d / (mx + mn) : d / (2.0f - mx - mn);
    if (mx == r)
    {
        H = (g - b) / d + (g < b ? 6.0f : 0.0f);
    }
    else if (mx == g)
    {
        H = (b - r) / d + 2.0f;
    }
    else
    {
        H = (r - g) / d + 4.0f;
    }
    H /= 6.0f;
}

// Only one turn is added or removed. That is enough for H ± 1/3 with H in [0, 1).
float hueToRgb(float p, float q, float t)
{
    if (t < 0.0f)
    {
        t += 1.0f;
    }
    if (t > 1.0f)
    {
        t -= 1.0f;
    }
    return hsl::hueBand(p, q, t);
}

void hslToRgb(float H, float S, float L, float& r, float& g, float& b)
{
    if (S == 0.0f)
    {
        r = g = b = L;
        return;
    }
    // Example L = 0.5, S = 1: q = 0.5 × 2 = 1 and p = 0. The three channels are then taken at H +
    // 1/3, H and H - 1/3.
    const float q = L <= 0.5f ? L * (1.0f + S) : L + S - L * S;
    const float p = 2.0f * L - q;
    r = hueToRgb(p, q, H + hsl::kOneThird);
    g = hueToRgb(p, q, H);
    b = hueToRgb(p, q, H - hsl::kOneThird);
}

float bound(float low, float value, float high)
{
    return std::max(low, std::min(value, high));
}

void changeColorHSL(float r, float g, float b, float h, float s, float l, float& rOut, float& gOut,
                    float& bOut)
{
    // Out-of-range amounts are clamped before the conversion, so they cannot push the colour past
    // the ends of the range.
    h = bound(-1.0f, h, 1.0f);
    s = bound(-1.0f, s, 1.0f);
    l = bound(-1.0f, l, 1.0f);
    float H, S, L;
    rbgToHsl(r, g, b, H, S, L);
    hslToRgb(hsl::turnHue(H, h), hsl::pushToward(S, s), hsl::pushToward(L, l), rOut, gOut, bOut);
}

} // namespace arnoldshaders
} // namespace crowd
} // namespace mvl
