// RGB/HSL conversions and the HSL colour change of the crowd shader nodes.
#pragma once

#include "mvlShaderExport.h"

namespace mvl
{
namespace crowd
{
namespace arnoldshaders
{

/// RGB to hue, saturation and lightness. Hue in [0, 1) (a negative red-maximum hue term is
/// wrapped by adding 6 before the division by 6); greys get hue and saturation 0.
MVL_SHADER_EXPORT void rbgToHsl(float r, float g, float b, float& H, float& S, float& L);

/// One RGB channel from the HSL intermediates p and q at hue position t; t below 0 gets 1 added,
/// t above 1 gets 1 subtracted.
MVL_SHADER_EXPORT float hueToRgb(float p, float q, float t);

/// Hue, saturation and lightness to RGB.
MVL_SHADER_EXPORT void hslToRgb(float H, float S, float L, float& r, float& g, float& b);

/// max(low, min(value, high)).
MVL_SHADER_EXPORT float bound(float low, float value, float high);

/// Turns the hue of (r, g, b) by h/2 of a circle and pushes saturation and lightness toward 1
/// (s, l > 0) or 0 (s, l < 0); h, s and l are clamped to [-1, 1]. h = s = l = 0 keeps the colour.
MVL_SHADER_EXPORT void changeColorHSL(float r, float g, float b, float h, float s, float l,
                                      float& rOut, float& gOut, float& bOut);

} // namespace arnoldshaders
} // namespace crowd
} // namespace mvl
