// Float sine and cosine in double with fixed operations: reduction of the angle by pi/2, then
// polynomials on [-pi/4, pi/4], the result rounded once to float (mvlTrigonometryPrivate.h); here
// the reduction of large angles and the exported functions.
#include "mvlCore/math/types/mvlTrigonometry.h"

#include "mvlCore/math/types/mvlTrigonometryPrivate.h"

#include <cstring>

namespace mvl
{
namespace trigonometry
{
namespace
{

// Bits of 2/pi after the binary point, most significant first, after one word of zeros: a window
// that starts up to 32 bits before the point reads the (zero) integer part there.
constexpr uint32_t kTwoOverPiBits[] = {0x00000000, 0xA2F9836E, 0x4E441529, 0xFC2757D1,
                                       0xF534DDC0, 0xDB629599, 0x3C439041, 0xFE5163AB,
                                       0xDEBBC561, 0xB7246E3A, 0x424DD2E0};

/// 32 bits of kTwoOverPiBits from bit position `position` (0 is the first bit of the table).
uint32_t twoOverPiWindow(int position)
{
    const int word = position >> 5;
    const int offset = position & 31;
    const uint64_t pair =
        (static_cast<uint64_t>(kTwoOverPiBits[word]) << 32) | kTwoOverPiBits[word + 1];
    return static_cast<uint32_t>(pair >> (32 - offset));
}

} // namespace

Reduced reduceLarge(float angle)
{
    uint32_t bits;
    std::memcpy(&bits, &angle, sizeof(bits));
    const int exponent = static_cast<int>((bits >> 23) & 0xFFu) - 150;
    const uint64_t significand = (bits & 0x7FFFFFu) | 0x800000u;

    // Bit i after the point (i from 1) is worth m 2^(e - i) quadrants: from i = e - 1 on, the
    // window W of 96 bits gives m W 2^-94 quadrants modulo 4. In the table that bit sits at
    // position i + 31.
    using Wide = unsigned __int128;
    const int position = exponent + 30;
    const Wide window = (static_cast<Wide>(twoOverPiWindow(position)) << 64) |
                        (static_cast<Wide>(twoOverPiWindow(position + 32)) << 32) |
                        twoOverPiWindow(position + 64);
    const Wide mask96 = (static_cast<Wide>(1) << 96) - 1;
    const Wide half = static_cast<Wide>(1) << 93;
    // Half a quadrant added, so that the integer part is the nearest quadrant.
    const Wide quadrants = (static_cast<Wide>(significand) * window + half) & mask96;
    const Wide fraction = quadrants & ((static_cast<Wide>(1) << 94) - 1);
    const double turns =
        static_cast<double>(static_cast<__int128>(fraction) - static_cast<__int128>(half));
    Reduced reduced;
    reduced.r = turns * 0x1p-94 * kHalfPiDouble;
    reduced.quadrant = static_cast<unsigned>(quadrants >> 94) & 3u;
    if (bits >> 31)
    {
        reduced.r = -reduced.r;
        reduced.quadrant = (4u - reduced.quadrant) & 3u;
    }
    return reduced;
}

} // namespace trigonometry

float sine(float angle)
{
    return trigonometry::sine(angle);
}

float cosine(float angle)
{
    float s;
    float c;
    trigonometry::sineCosine(angle, s, c);
    return c;
}

void sineCosine(float angle, float& sineOut, float& cosineOut)
{
    trigonometry::sineCosine(angle, sineOut, cosineOut);
}

} // namespace mvl
