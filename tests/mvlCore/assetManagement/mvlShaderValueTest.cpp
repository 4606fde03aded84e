// The random rules of shader attributes: the single-precision formulas, the draws each type
// consumes, the text forms, and what reversed or unreadable bounds give.
#include "mvlAssetTestSupport.h"
#include "mvlCore/assetManagement/mvlCharacterShaderData.h"
#include "mvlCore/system/utils/mvlRandomNumberGenerator.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace
{

using mvl::MvlString;
using mvl::RandomNumberGenerator;
using mvl::ShaderAttribute;

class ShaderValueTest : public mvltest::AssetLibraryTest
{
};

ShaderAttribute attributeOf(int type, const char* minimum, const char* maximum)
{
    ShaderAttribute attribute;
    attribute._attributeName = "a";
    attribute._attributeType = type;
    attribute._minValue = minimum;
    attribute._maxValue = maximum;
    return attribute;
}

std::string draw(const ShaderAttribute& attribute, RandomNumberGenerator& generator)
{
    MvlString text;
    mvl::drawShaderAttributeValue(text, attribute, generator);
    return text.c_str();
}

// The default stream notation of a value (six significant digits).
std::string g(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%g", value);
    return buffer;
}

// A float's text precise enough to read back the same float.
std::string exact(float value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.9g", double(value));
    return buffer;
}

// The float rule written out: f = float(r) * 2^-32, then min + f * (max - min), all in float.
float floatRule(float low, float high, uint32_t r)
{
    float f = static_cast<float>(r) * 0x1p-32f;
    float range = high - low;
    float scaled = f * range;
    return low + scaled;
}

TEST_F(ShaderValueTest, FloatsFollowTheSinglePrecisionFormula)
{
    const float ranges[][2] = {{0, 1}, {-3.5f, 12.25f}, {0.1f, 0.7f}, {100, 1e6f}, {5, -5}};
    size_t differsFromDouble = 0;
    for (const auto& range : ranges)
    {
        ShaderAttribute attribute =
            attributeOf(ShaderAttribute::Float, exact(range[0]).c_str(), exact(range[1]).c_str());
        RandomNumberGenerator generator(17), draws(17);
        for (int i = 0; i < 2000; ++i)
        {
            uint32_t r = draws.rand();
            std::string expected = g(floatRule(range[0], range[1], r));
            ASSERT_EQ(draw(attribute, generator), expected) << "draw " << i << " r " << r;
            double inDouble = range[0] + (r * 0x1p-32) * (double(range[1]) - range[0]);
            differsFromDouble += g(inDouble) != expected ? 1 : 0;
        }
    }
    // The rule is pinned to single precision: the double form would print some values otherwise.
    EXPECT_GT(differsFromDouble, 0u);
}

TEST_F(ShaderValueTest, FirstDrawOfTheUnitRangeAfterSeeding)
{
    ShaderAttribute attribute = attributeOf(ShaderAttribute::Float, "0", "1");
    RandomNumberGenerator generator(0);
    // The first number of seed 0 is 1389714085.
    EXPECT_EQ(draw(attribute, generator), g(float(1389714085u) * 0x1p-32f));
    EXPECT_EQ(draw(attribute, generator), g(float(190512437u) * 0x1p-32f));
}

TEST_F(ShaderValueTest, IntegersDrawTheRangeInEitherOrder)
{
    struct Case
    {
        const char* minimum;
        const char* maximum;
        int64_t low, high;
    };
    const Case cases[] = {
        {"2", "4", 2, 4},
        {"-3", "3", -3, 3},
        {"4", "2", 2, 4}, // reversed: the same range
        {"7", "7", 7, 7},
        {"-2147483648", "2147483647", INT32_MIN, INT32_MAX},
        {"2147483647", "-2147483648", INT32_MIN, INT32_MAX},
        {"2147483646", "2147483647", 2147483646, 2147483647},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.minimum << " .. " << c.maximum);
        ShaderAttribute attribute = attributeOf(ShaderAttribute::Integer, c.minimum, c.maximum);
        RandomNumberGenerator generator(5), draws(5);
        const uint64_t span = static_cast<uint64_t>(c.high - c.low + 1);
        bool sawLow = false, sawHigh = false, sawNegative = false;
        for (int i = 0; i < 500; ++i)
        {
            int64_t expected = c.low + static_cast<int64_t>(draws.rand() % span);
            std::string text = draw(attribute, generator);
            ASSERT_EQ(text, std::to_string(expected));
            sawLow |= expected == c.low;
            sawHigh |= expected == c.high;
            sawNegative |= text[0] == '-';
        }
        if (span <= 7)
        {
            EXPECT_TRUE(sawLow && sawHigh);
        }
        if (c.low == -3)
        {
            EXPECT_TRUE(sawNegative);
        }
    }
}

TEST_F(ShaderValueTest, VectorsDrawXYZInOrder)
{
    ShaderAttribute attribute = attributeOf(ShaderAttribute::Vector, "(0,-1,10)", "(1,1,20)");
    RandomNumberGenerator generator(3), draws(3);
    for (int i = 0; i < 100; ++i)
    {
        uint32_t x = draws.rand(), y = draws.rand(), z = draws.rand();
        std::string expected = "(" + g(floatRule(0, 1, x)) + "," + g(floatRule(-1, 1, y)) + "," +
                               g(floatRule(10, 20, z)) + ")";
        ASSERT_EQ(draw(attribute, generator), expected);
    }
}

TEST_F(ShaderValueTest, FileNamesAndUnknownTypesDrawNothing)
{
    ShaderAttribute file = attributeOf(ShaderAttribute::FileName, "1", "2");
    file._fileName = "tex/skin_<UDIM>.tx";
    file._useRandomValue = false;
    ShaderAttribute unknown = attributeOf(7, "1", "2");
    RandomNumberGenerator generator(9), draws(9);
    EXPECT_EQ(draw(file, generator), "tex/skin_<UDIM>.tx");
    EXPECT_EQ(draw(unknown, generator), "");
    ShaderAttribute unit = attributeOf(ShaderAttribute::Float, "0", "1");
    EXPECT_EQ(draw(unit, generator), g(floatRule(0, 1, draws.rand())));
}

// The text a rule gives for bounds already read, from the draws of `draws`. A float range that
// overflows is evaluated in double.
std::string expectedText(int type, const float* low, const float* high,
                         RandomNumberGenerator& draws)
{
    auto component = [&](int i)
    {
        uint32_t r = draws.rand();
        if (std::isinf(high[i] - low[i]))
            return g(
                float(low[i] + double(float(r) * 0x1p-32f) * (double(high[i]) - double(low[i]))));
        return g(floatRule(low[i], high[i], r));
    };
    if (type == ShaderAttribute::Integer)
    {
        int64_t a = int64_t(low[0]), b = int64_t(high[0]);
        return std::to_string(a + int64_t(draws.rand() % uint64_t(b - a + 1)));
    }
    if (type == ShaderAttribute::Float)
        return component(0);
    std::string x = component(0), y = component(1), z = component(2);
    return "(" + x + "," + y + "," + z + ")";
}

TEST_F(ShaderValueTest, BoundsThatDoNotReadCountAsTheReaderLeavesThem)
{
    const float big = std::numeric_limits<float>::max();
    struct Case
    {
        int type;
        const char* minimum;
        const char* maximum;
        float low[3], high[3]; // the bounds they are read as
        size_t warnings;
    };
    const Case cases[] = {
        {ShaderAttribute::Integer, "abc", "", {0}, {0}, 2},       // no number: 0
        {ShaderAttribute::Integer, "12abc", "13", {12}, {13}, 0}, // the number before the text
        {ShaderAttribute::Integer, " 5", "6", {5}, {6}, 0},       // leading blanks are skipped
        {ShaderAttribute::Integer, "2.9", "4", {2}, {4}, 0},      // an integer stops at the point
        {ShaderAttribute::Integer, "-99999999999", "0", {-2147483648.0f}, {0}, 1}, // the limit
        {ShaderAttribute::Float, "x", "4", {0}, {4}, 1},
        {ShaderAttribute::Float, "(1,2,3)", "(1,2,3)", {0}, {0}, 2},
        {ShaderAttribute::Float, "1e99", "1e99", {big}, {big}, 2},   // out of range: the limit
        {ShaderAttribute::Float, "-1e99", "1e99", {-big}, {big}, 2}, // the range overflows
        {ShaderAttribute::Vector, "1", "(2,2,2)", {0, 0, 0}, {2, 2, 2}, 1}, // too short
        {ShaderAttribute::Vector, "(1,2)", "(1,2,3,4)", {0, 0, 0}, {0, 0, 0}, 2},
        {ShaderAttribute::Vector, "(0,0,0)", "[2,4,8]", {0, 0, 0}, {2, 4, 8}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.minimum << " .. " << c.maximum);
        ShaderAttribute attribute = attributeOf(c.type, c.minimum, c.maximum);
        RandomNumberGenerator generator(11), draws(11);
        mvltest::LogRecorder log;
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(draw(attribute, generator), expectedText(c.type, c.low, c.high, draws));
        // Once per draw here; the crowd computation reads the bounds once per attribute.
        EXPECT_EQ(log.count("Shader Attribute 'a': the "), 20 * c.warnings);
    }
}

} // namespace
