// One-dimensional simplex noise after Gustavson, on the reference permutation of improved noise.
#include "mvlCore/math/types/mvlNoise.h"

#include <cmath>

namespace mvl
{

namespace
{

// clang-format off
#define MVL_NOISE_PERMUTATION                                                                      \
    151, 160, 137,  91,  90,  15, 131,  13, 201,  95,  96,  53, 194, 233,   7, 225,                \
    140,  36, 103,  30,  69, 142,   8,  99,  37, 240,  21,  10,  23, 190,   6, 148,                \
    247, 120, 234,  75,   0,  26, 197,  62,  94, 252, 219, 203, 117,  35,  11,  32,                \
     57, 177,  33,  88, 237, 149,  56,  87, 174,  20, 125, 136, 171, 168,  68, 175,                \
     74, 165,  71, 134, 139,  48,  27, 166,  77, 146, 158, 231,  83, 111, 229, 122,                \
     60, 211, 133, 230, 220, 105,  92,  41,  55,  46, 245,  40, 244, 102, 143,  54,                \
     65,  25,  63, 161,   1, 216,  80,  73, 209,  76, 132, 187, 208,  89,  18, 169,                \
    200, 196, 135, 130, 116, 188, 159,  86, 164, 100, 109, 198, 173, 186,   3,  64,                \
     52, 217, 226, 250, 124, 123,   5, 202,  38, 147, 118, 126, 255,  82,  85, 212,                \
    207, 206,  59, 227,  47,  16,  58,  17, 182, 189,  28,  42, 223, 183, 170, 213,                \
    119, 248, 152,   2,  44, 154, 163,  70, 221, 153, 101, 155, 167,  43, 172,   9,                \
    129,  22,  39, 253,  19,  98, 108, 110,  79, 113, 224, 232, 178, 185, 112, 104,                \
    218, 246,  97, 228, 251,  34, 242, 193, 238, 210, 144,  12, 191, 179, 162, 241,                \
     81,  51, 145, 235, 249,  14, 239, 107,  49, 192, 214,  31, 181, 199, 106, 157,                \
    184,  84, 204, 176, 115, 121,  50,  45, 127,   4, 150, 254, 138, 236, 205,  93,                \
    222, 114,  67,  29,  24,  72, 243, 141, 128, 195,  78,  66, 215,  61, 156, 180
// clang-format on

const uint8_t kPermutation[512] = {MVL_NOISE_PERMUTATION, MVL_NOISE_PERMUTATION};

#undef MVL_NOISE_PERMUTATION

/// Gradient of a hashed lattice point: 1 + (h mod 8), negated when bit 3 of h is set.
inline float gradient(uint8_t h)
{
    const float g = 1.0f + static_cast<float>(h & 7);
    return (h & 8) ? -g : g;
}

} // namespace

const uint8_t* getNoisePermutation()
{
    return kPermutation;
}

float sdnoise1(float x)
{
    if (!std::isfinite(x))
    {
        return 0.0f;
    }
    // The lattice point left of x: trunc(x) for x > 0, trunc(x) - 1 otherwise (so a whole number
    // at or below 0 maps one below itself). Worked out in floating point so that values beyond
    // the int range stay defined; only the index modulo 256 is needed.
    const float t = std::trunc(x);
    const float i0f = x > 0.0f ? t : t - 1.0f;
    const int i0 = static_cast<int>(std::fmod(i0f, 256.0f));
    const float x0 = x - i0f;
    const float x1 = x0 - 1.0f;

    float t0 = 1.0f - x0 * x0;
    t0 *= t0;
    const float n0 = t0 * t0 * gradient(kPermutation[i0 & 0xff]) * x0;
    float t1 = 1.0f - x1 * x1;
    t1 *= t1;
    const float n1 = t1 * t1 * gradient(kPermutation[(i0 + 1) & 0xff]) * x1;
    return 0.25f * (n0 + n1);
}

} // namespace mvl
