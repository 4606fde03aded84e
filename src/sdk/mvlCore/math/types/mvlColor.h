// RGB <-> HSL conversions, the HSL colour change shared with the shading plug-ins, and packed
// 8-bit RGBA colours with their comparison.
#pragma once

#include "mvlCore/mvlExport.h"

#include <cstdint>

namespace mvl
{

/// Comparison of two packed colours (compareColors).
struct ComparisonOperator
{
    enum Value
    {
        Equal = 0,         ///< red, green and blue bytes all equal (alpha ignored)
        Different = 1,     ///< any of red, green, blue differs
        LessOrEqual = 2,   ///< lightness of a <= lightness of b
        Less = 3,          ///< lightness of a < lightness of b
        Greater = 4,       ///< lightness of a > lightness of b
        GreaterOrEqual = 5 ///< lightness of a >= lightness of b
    };
};

/// RGB to HSL: H in [0, 1), S and L; the channels may be in any range and L is in that range.
MVL_API void rbgToHsl(float r, float g, float b, float& h, float& s, float& l);
/// One channel of HSL to RGB: t is brought into [0, 1] by one step of +-1, then the piecewise
/// ramp p -> q -> p over sixths of the hue circle.
MVL_API float hueToRgb(float p, float q, float t);
/// HSL to RGB (H in [0, 1)); S = 0 gives the grey (l, l, l).
MVL_API void hslToRgb(float h, float s, float l, float& r, float& g, float& b);
/// The HSL colour change of the shading plug-ins: h, s and l are clamped to [-1, 1]; the hue
/// turns by h / 2 of a circle (h = +-1 is a half turn); s and l push saturation and lightness
/// toward 1 (positive) or 0 (negative) by that fraction; 0 leaves them.
MVL_API void changeColorHSL(float r, float g, float b, float h, float s, float l, float& outR,
                            float& outG, float& outB);

/// Packs four bytes: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31.
inline void getColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a, uint32_t& packed)
{
    packed = static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) |
             (static_cast<uint32_t>(b) << 16) | (static_cast<uint32_t>(a) << 24);
}
/// Unpacks the four bytes of getColor.
inline void getColorComponents(uint32_t packed, uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a)
{
    r = static_cast<uint8_t>(packed & 0xffu);
    g = static_cast<uint8_t>((packed >> 8) & 0xffu);
    b = static_cast<uint8_t>((packed >> 16) & 0xffu);
    a = static_cast<uint8_t>(packed >> 24);
}
/// Compares two packed colours, ignoring alpha: by their RGB bytes for Equal / Different, by
/// their HSL lightness (bytes taken as 0-255 floats) for the orderings. Values outside the
/// enumeration behave as Equal.
MVL_API bool compareColors(uint32_t a, ComparisonOperator::Value op, uint32_t b);

} // namespace mvl
