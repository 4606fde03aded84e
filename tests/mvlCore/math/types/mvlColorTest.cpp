// HSL colour change against its edge cases and the shared reference table; packed colours.
#include "mvlCore/math/types/mvlColor.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

using namespace mvl;

namespace
{

// One row of HSL-change expectations: the input RGB, the h, s and l offsets, then the RGB that
// must come out.
struct HslCase
{
    float r, g, b, h, s, l;
    float outR, outG, outB;
};

void expectChange(const HslCase& c, float tol)
{
    // The outputs start at -1, outside every expected value, so a channel that changeColorHSL
    // leaves unwritten fails its check instead of passing by chance.
    float r = -1, g = -1, b = -1;
    changeColorHSL(c.r, c.g, c.b, c.h, c.s, c.l, r, g, b);
    EXPECT_NEAR(r, c.outR, tol);
    EXPECT_NEAR(g, c.outG, tol);
    EXPECT_NEAR(b, c.outB, tol);
}

TEST(ColorTest, HslChangeEdgeCases)
{
    // Worked row for the grey: lightness 0.5 with saturation raised to 0.5 gives q = 0.5 + 0.5 -
    // 0.25 = 0.75 and p = 2 * 0.5 - 0.75 = 0.25, so hue 0 yields (0.75, 0.25, 0.25). The s = -1
    // row expects (0.3 + 0.9) / 2 = 0.6 in every channel.
    const HslCase cases[] = {
        // h = s = l = 0 returns the input.
        {0.2f, 0.4f, 0.6f, 0, 0, 0, 0.2f, 0.4f, 0.6f},
        {0.9f, 0.1f, 0.3f, 0, 0, 0, 0.9f, 0.1f, 0.3f},
        // Half a hue turn: red to cyan; h is clamped to [-1, 1].
        {1, 0, 0, 1, 0, 0, 0, 1, 1},
        {1, 0, 0, 2, 0, 0, 0, 1, 1},
        {1, 0, 0, -1, 0, 0, 0, 1, 1},
        // l = +-1: white and black whatever the input.
        {0.3f, 0.6f, 0.9f, 0, 0, 1, 1, 1, 1},
        {0.3f, 0.6f, 0.9f, 0.4f, 0.7f, -1, 0, 0, 0},
        {0.3f, 0.6f, 0.9f, 0, 0, 5, 1, 1, 1},
        // s = -1: the grey of the input's lightness.
        {0.3f, 0.6f, 0.9f, 0, -1, 0, 0.6f, 0.6f, 0.6f},
        // A grey has hue 0: raising its saturation gives a red tint.
        {0.5f, 0.5f, 0.5f, 0, 0.5f, 0, 0.75f, 0.25f, 0.25f},
        // Black and white stay under a hue turn.
        {0, 0, 0, 0.7f, 0, 0, 0, 0, 0},
        {1, 1, 1, 0.7f, 0, 0, 1, 1, 1},
    };
    for (const HslCase& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.r << "," << c.g << "," << c.b << " hsl " << c.h
                                          << "," << c.s << "," << c.l);
        expectChange(c, 1e-5f);
    }
}

TEST(ColorTest, HslChangeMatchesTheSharedReferenceTable)
{
    const std::string path = std::string(MVL_TEST_DATA_DIR) + "/color/hslShiftTable.csv";
    std::ifstream in(path);
    // A missing table stops this test here rather than letting it pass with zero rows.
    ASSERT_TRUE(in) << "cannot open " << path;
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    // rfind from position 0 can only match at the start, so this is a prefix check: the header
    // must begin with the nine column names.
    EXPECT_EQ(line.rfind("r,g,b,h,s,l,outR,outG,outB", 0), 0u);
    int rows = 0;
    while (std::getline(in, line))
    {
        // Blank lines and lines starting with '#' are skipped and are not counted as rows.
        if (line.empty() || line[0] == '#')
        {
            continue;
        }
        HslCase c;
        // Turning commas into spaces lets operator>> read the nine floats. A row with fewer or
        // non-numeric fields fails the ASSERT and ends the test, while fields past the ninth are
        // ignored.
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream fields(line);
        ASSERT_TRUE(fields >> c.r >> c.g >> c.b >> c.h >> c.s >> c.l >> c.outR >> c.outG >> c.outB)
            << "bad row: " << line;
        // Placed after parsing, so every failure inside expectChange carries the raw row text.
        SCOPED_TRACE(line);
        expectChange(c, 1e-5f);
        ++rows;
    }
    // Without this, a table holding only the header and comments would pass without checking
    // anything.
    EXPECT_GT(rows, 0);
}

TEST(ColorTest, RgbHslConversionsRoundTrip)
{
    const float colours[][3] = {
        {1, 0.47f, 0}, {0.1f, 0.2f, 1}, {0.8f, 0.2f, 0.9f}, {0.25f, 0.25f, 0.25f}, {0, 1, 0.5f}};
    for (const auto& c : colours)
    {
        float h, s, l, r, g, b;
        rbgToHsl(c[0], c[1], c[2], h, s, l);
        EXPECT_GE(h, 0.0f);
        EXPECT_LT(h, 1.0f);
        hslToRgb(h, s, l, r, g, b);
        EXPECT_NEAR(r, c[0], 1e-6f);
        EXPECT_NEAR(g, c[1], 1e-6f);
        EXPECT_NEAR(b, c[2], 1e-6f);
    }
    // Lightness keeps the channels' range.
    float h, s, l;
    // Channels on a 0..255 scale give lightness (255 + 0) / 2 = 127.5 on the same scale, with no
    // division by 255.
    rbgToHsl(255, 0, 0, h, s, l);
    EXPECT_EQ(l, 127.5f);
    // hueToRgb brings t into [0, 1] by one step.
    EXPECT_FLOAT_EQ(hueToRgb(0, 1, -0.9f), hueToRgb(0, 1, 0.1f));
    EXPECT_FLOAT_EQ(hueToRgb(0, 1, 1.3f), hueToRgb(0, 1, 0.3f));
    // At t = 1.0 the result is exactly the first argument, 0.2.
    EXPECT_EQ(hueToRgb(0.2f, 0.8f, 1.0f), 0.2f);
}

TEST(ColorTest, PackingPutsRedInTheLowByte)
{
    uint32_t packed = 0;
    // Red lands in bits 0-7 and alpha in bits 24-31, so (1, 2, 3, 4) packs to 0x04030201.
    getColor(1, 2, 3, 4, packed);
    EXPECT_EQ(packed, 0x04030201u);
    uint8_t r, g, b, a;
    getColorComponents(packed, r, g, b, a);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(g, 2);
    EXPECT_EQ(b, 3);
    EXPECT_EQ(a, 4);
    // 0xff00ff80 unpacks to red 0x80, green 0xff, blue 0x00 and alpha 0xff.
    getColorComponents(0xff00ff80u, r, g, b, a);
    EXPECT_EQ(r, 0x80);
    EXPECT_EQ(a, 0xff);
}

TEST(ColorTest, CompareColorsIgnoresAlpha)
{
    // With red in the low byte, 0xff0000ff is opaque red and 0x00808080 is a grey with zero alpha.
    const uint32_t black = 0xff000000u;
    const uint32_t white = 0xffffffffu;
    const uint32_t blackClear = 0x00000000u;
    const uint32_t red = 0xff0000ffu;  // lightness 127.5
    const uint32_t grey = 0x00808080u; // lightness 128
    struct Case
    {
        uint32_t a;
        int op;
        uint32_t b;
        bool expected;
    };
    // black and blackClear differ only in alpha, so they count as equal under op 0 and not under
    // op 1. Red against grey orders by lightness, 127.5 below 128, under op 3. The values 9 and -1
    // lie outside the listed operators and are pinned to true and false.
    const Case cases[] = {
        {black, 0, blackClear, true}, {black, 1, blackClear, false}, {black, 0, white, false},
        {black, 1, white, true},      {black, 3, white, true},       {white, 3, black, false},
        {white, 4, black, true},      {red, 3, grey, true},          {red, 2, red, true},
        {red, 3, red, false},         {red, 5, red, true},           {grey, 5, red, true},
        {black, 9, blackClear, true}, {black, -1, white, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << std::hex << c.a << " op " << c.op << " " << c.b);
        // The int is cast straight to the enum, which is how out-of-range operators such as 9 and
        // -1 reach compareColors.
        EXPECT_EQ(compareColors(c.a, static_cast<ComparisonOperator::Value>(c.op), c.b),
                  c.expected);
    }
}

} // namespace
