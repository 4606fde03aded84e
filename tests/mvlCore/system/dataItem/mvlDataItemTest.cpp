// DataItem: typed attribute conversions (checked against the standard streams), lookups, copies,
// the text dump, stringToBool, fromString and the Vector3 token reader.
#include "mvlCore/system/dataItem/mvlDataItem.h"

#include "mvlCore/math/types/mvlVector3.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace mvl
{
namespace
{

// Uses the explicit length, so gtest compares and prints a std::string.
std::string str(const MvlString& s)
{
    return std::string(s.c_str(), s.length());
}

// What a stream with precision 32 writes for value.
template <typename T> std::string streamText(const T& value)
{
    std::ostringstream out;
    // In the default format, precision 32 prints a float's exact decimal value when it fits in 32
    // significant digits. For example, 0.1f prints as 0.100000001490116119384765625.
    out.precision(32);
    out << value;
    return out.str();
}

// What a stream extraction stores, and whether it failed.
template <typename T> std::pair<T, bool> streamRead(const std::string& text)
{
    std::istringstream in(text);
    T value{};
    in >> value;
    // Even on failure, value holds what extraction stored: 0 for unreadable text, or the type's
    // limit on overflow.
    return {value, !in.fail()};
}

TEST(DataItem, TypedWritesGiveTheStreamText)
{
    DataItem item("a");
    item.addAttribute("f1", 0.5f);
    // 0.1f is not exact, so the text shows the exact value of the nearest float.
    item.addAttribute("f2", 0.1f);
    item.addAttribute("i", -42);
    item.addAttribute("u", 4294967295u);
    item.addAttribute("ul", 18446744073709551615ul);
    // A bool is written as 1 or 0, not as a word.
    item.addAttribute("t", true);
    item.addAttribute("b", false);
    item.addAttribute("s", MvlString("text"));
    item.addAttribute("c", "raw");
    const char* expected[][2] = {{"f1", "0.5"},
                                 {"f2", "0.100000001490116119384765625"},
                                 {"i", "-42"},
                                 {"u", "4294967295"},
                                 {"ul", "18446744073709551615"},
                                 {"t", "1"},
                                 {"b", "0"},
                                 {"s", "text"},
                                 {"c", "raw"}};
    // Attributes keep their insertion order, so index i is the i-th added.
    ASSERT_EQ(item.getAttributesCount(), 9u);
    for (unsigned int i = 0; i < 9; ++i)
    {
        SCOPED_TRACE(expected[i][0]);
        EXPECT_EQ(str(item.getAttributeItem(i)._name), expected[i][0]);
        EXPECT_EQ(str(item.getAttributeItem(i)._value), expected[i][1]);
    }
}

TEST(DataItem, FloatTextMatchesStreamsForAnyBitPattern)
{
    // Edge values: both zeros, large values near the precision limit, the largest finite float,
    // the smallest subnormal (1e-45 rounds to it), both infinities and NaN.
    std::vector<float> values = {0.0f,   -0.0f,   1e20f,    1e31f,     1e32f, 3.4028235e38f,
                                 1e-45f, -1e-38f, INFINITY, -INFINITY, NAN};
    std::mt19937 random(12345);
    for (int i = 0; i < 20000; ++i)
    {
        // Random bit patterns cover subnormals, NaNs with payloads and every exponent.
        uint32_t bits = random();
        float f;
        memcpy(&f, &bits, sizeof(f));
        values.push_back(f);
    }
    DataItem item("a");
    for (float f : values)
        item.addAttribute("v", f);
    for (unsigned int i = 0; i < values.size(); ++i)
        ASSERT_EQ(str(item.getAttributeItem(i)._value), streamText(values[i])) << "value " << i;
}

TEST(DataItem, FloatTextReadsBackToTheSameValue)
{
    std::mt19937 random(99);
    for (int i = 0; i < 20000; ++i)
    {
        uint32_t bits = random();
        float f;
        memcpy(&f, &bits, sizeof(f));
        // Only finite values are required to read back bit for bit.
        if (std::isnan(f) || std::isinf(f))
            continue;
        DataItem item("a");
        item.addAttribute("v", f);
        float back = item.getAttribute<float>("v");
        // Comparing bytes tells -0.0 apart from 0.0, which == would treat as equal.
        ASSERT_EQ(memcmp(&back, &f, sizeof(f)), 0) << streamText(f);
    }
}

// Texts around every rule of stream extraction: white space, signs, limits, exponents, junk.
const char* const kNumberTexts[] = {
    "",
    " ",
    "12",
    "  12",
    "\t\n12",
    "12abc",
    "abc",
    "+7",
    "-7",
    "+",
    "-",
    "--1",
    "+-1",
    "0",
    "-0",
    "000123",
    "2147483647",
    "2147483648",
    "-2147483648",
    "-2147483649",
    "4294967295",
    "4294967296",
    "-4294967295",
    "-4294967296",
    "99999999999999999999999",
    "-99999999999999999999999",
    "1.5",
    ".5",
    "5.",
    ".",
    "-.5e3",
    "1e",
    "1e+",
    "1e-3x",
    "1E5",
    "e5",
    "1e39",
    "-1e39",
    "1e-39",
    "1e-46",
    "-1e-50",
    "3.40282347e38",
    "3.4028236e38",
    "0x10",
    "inf",
    "nan",
    "1,5",
    "0.100000001490116119384765625",
    "123456789012345678901234567890123456789012345678901234567890e-50",
};

// Each text is read as int, unsigned and float, and each result must equal what stream extraction
// gives.
TEST(DataItem, NumberReadsMatchStreamExtraction)
{
    for (const char* text : kNumberTexts)
    {
        SCOPED_TRACE(std::string("text '") + text + "'");
        DataItem item("a");
        item.addAttribute("v", text);
        auto i = streamRead<int>(text);
        auto u = streamRead<unsigned int>(text);
        auto f = streamRead<float>(text);
        // With a fallback, a failed extraction gives the fallback. "abc" gives 5, while "12abc"
        // gives 12 because extraction stops at the junk.
        EXPECT_EQ(item.getAttribute<int>("v", 5), i.second ? i.first : 5);
        EXPECT_EQ(item.getAttribute<unsigned int>("v", 5u), u.second ? u.first : 5u);
        // Without a fallback the result equals whatever extraction stored, even on failure. For
        // example, "2147483648" as int gives the int maximum.
        EXPECT_EQ(item.getAttribute<int>("v"), i.first);
        EXPECT_EQ(item.getAttribute<unsigned int>("v"), u.first);
        float fast = item.getAttribute<float>("v");
        EXPECT_EQ(memcmp(&fast, &f.first, sizeof(float)), 0) << fast << " vs " << f.first;
        float converted = -1.0f;
        // fromString returns whether extraction succeeded. converted must then hold the stream's
        // stored value, not the −1 it started with.
        EXPECT_EQ(fromString<float>(MvlString(text), converted), f.second);
        EXPECT_EQ(memcmp(&converted, &f.first, sizeof(float)), 0);
    }
}

TEST(DataItem, NumberReadsMatchStreamExtractionOnRandomTexts)
{
    std::mt19937 random(2024);
    // sizeof minus 1 leaves out the terminating NUL from the characters that are drawn.
    const char alphabet[] = " \t+-0123456789.eEx";
    for (int n = 0; n < 100000; ++n)
    {
        std::string text;
        // Texts are 0 to 11 characters long, so the empty text occurs too.
        for (int k = static_cast<int>(random() % 12); k > 0; --k)
            text += alphabet[random() % (sizeof(alphabet) - 1)];
        DataItem item("a");
        item.addAttribute("v", text.c_str());
        auto i = streamRead<int>(text);
        auto u = streamRead<unsigned int>(text);
        auto f = streamRead<float>(text);
        ASSERT_EQ(item.getAttribute<int>("v", 5), i.second ? i.first : 5) << text;
        ASSERT_EQ(item.getAttribute<unsigned int>("v", 5u), u.second ? u.first : 5u) << text;
        float fast = item.getAttribute<float>("v", 5.0f);
        float expected = f.second ? f.first : 5.0f;
        ASSERT_EQ(memcmp(&fast, &expected, sizeof(float)), 0) << text;
    }
}

TEST(DataItem, FallbacksOfAbsentEmptyAndUnreadableAttributes)
{
    DataItem item("a");
    item.addAttribute("empty", "");
    item.addAttribute("abc", "abc");
    item.addAttribute("mixed", "12abc");
    EXPECT_EQ(item.getAttribute<int>("absent", 5), 5);
    // An empty text cannot be read, so the fallback applies.
    EXPECT_EQ(item.getAttribute<int>("empty", 5), 5);
    EXPECT_EQ(item.getAttribute<int>("abc", 5), 5);
    EXPECT_EQ(item.getAttribute<int>("mixed", 5), 12);
    // Without a fallback, an absent numeric attribute reads as 0.
    EXPECT_EQ(item.getAttribute<int>("absent"), 0);
    EXPECT_EQ(item.getAttribute<float>("absent"), 0.0f);
    EXPECT_EQ(item.getAttribute<bool>("absent", true), true);
    EXPECT_EQ(item.getAttribute<bool>("absent"), false);
    EXPECT_EQ(str(item.getAttribute<MvlString>("absent", MvlString("fb"))), "fb");
    EXPECT_EQ(str(item.getAttribute<MvlString>("abc", MvlString("fb"))), "abc");
    // An absent string without fallback is reported and reads as "".
    testing::internal::CaptureStderr();
    EXPECT_EQ(str(item.getAttribute<MvlString>("absent")), "");
    std::string report = testing::internal::GetCapturedStderr();
    // The report gives both the missing name and the text of the failed assertion.
    EXPECT_NE(report.find("no attribute of name : absent"), std::string::npos) << report;
    EXPECT_NE(report.find("attribute != NULL"), std::string::npos) << report;
}

TEST(DataItem, FirstAttributeOfANameWins)
{
    DataItem item("a");
    item.addAttribute("k", 1);
    item.addAttribute("k", 2);
    // Lookup by name returns the first attribute of that name.
    EXPECT_EQ(item.getAttribute<int>("k", 0), 1);
    // Lookup by index reaches the duplicate and returns a pair of name and value text.
    auto byIndex = item.getAttribute<MvlString>(1u);
    EXPECT_EQ(str(byIndex.first), "k");
    EXPECT_EQ(str(byIndex.second), "2");
    item.addAttribute("flag", "TRUE");
    EXPECT_TRUE(item.getAttribute<bool>(2u).second);
}

TEST(DataItem, StringToBool)
{
    struct Case
    {
        const char* text;
        bool withFalseFallback;
        bool withTrueFallback;
    };
    // Only the exact texts 0, false, FALSE and False give false, and 1, true and TRUE give true.
    // Anything else, including a leading space, "01" or the empty text, gives the fallback.
    const Case cases[] = {
        {"0", false, false},     {"false", false, false}, {"FALSE", false, false},
        {"False", false, false}, {"1", true, true},       {"true", true, true},
        {"TRUE", true, true},    {"yes", false, true},    {"", false, true},
        {" 1", false, true},     {"01", false, true},     {"truex", false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(stringToBool(c.text, false), c.withFalseFallback);
        EXPECT_EQ(stringToBool(c.text, true), c.withTrueFallback);
    }
    EXPECT_TRUE(stringToBool(nullptr, true));
}

TEST(DataItem, ContentReads)
{
    DataItem item("a");
    EXPECT_EQ(str(item.getContent<MvlString>(MvlString("fb"))), "fb");
    // Empty content gives the fallback, which defaults to false.
    EXPECT_FALSE(item.getContent<bool>());
    EXPECT_TRUE(item.getContent<bool>(true));
    item.setContent("yes");
    EXPECT_FALSE(item.getContent<bool>(true)); // non-empty content falls back to false
    item.setContent("True");
    EXPECT_TRUE(item.getContent<bool>());
    EXPECT_EQ(str(item.getContent<MvlString>()), "True");
}

TEST(DataItem, ChildrenLookupsArePreOrder)
{
    DataItem root("r");
    root.reserveChildren(2);
    DataItem& x = root.addChild();
    x.setName("x");
    x.addChild().setName("x");
    DataItem& z = root.addChild();
    z.setName("z");
    z.addChild().setName("x");
    z.touchChildAt(0).addAttribute("id", 3);

    // Without recursion only the root's direct children are searched.
    PODArray<const DataItem*> flat = root.getChildren("x", false);
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_EQ(flat[0], &root.getChildAt(0));

    // The recursive search goes pre-order: the root's first child, then its child, then z's child.
    PODArray<const DataItem*> all = root.getChildren("x", true);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], &root.getChildAt(0));
    EXPECT_EQ(all[1], &root.getChildAt(0).getChildAt(0));
    EXPECT_EQ(all[2], &root.getChildAt(1).getChildAt(0));

    PODArray<DataItem*> touched = root.touchChildren("x", true);
    ASSERT_EQ(touched.size(), 3u);
    // The third match is z's child, which carries id 3.
    EXPECT_EQ(touched[2]->getAttribute<int>("id", 0), 3);
    EXPECT_EQ(root.getChild("z"), &root.getChildAt(1));
    EXPECT_EQ(root.touchChild("none"), nullptr);
}

TEST(DataItem, CopiesAreDeepAndMovesAreSafeWithinTheTree)
{
    DataItem root("r");
    DataItem& child = root.addChild();
    child.setName("c");
    child.addAttribute("v", 1);
    child.addChild().setName("g");

    // The copy is deep, so renaming its child leaves root's child unchanged.
    DataItem copy(root);
    copy.touchChildAt(0).setName("changed");
    EXPECT_EQ(str(root.getChildAt(0).getName()), "c");

    // Assigning a descendant to its ancestor keeps the descendant's content.
    root = root.getChildAt(0);
    EXPECT_EQ(str(root.getName()), "c");
    ASSERT_EQ(root.getChildrenCount(), 1u);
    EXPECT_EQ(str(root.getChildAt(0).getName()), "g");

    // The moved-from child was renamed in the copy and still carries v = 1 from the original
    // child.
    copy = std::move(copy.touchChildAt(0));
    EXPECT_EQ(str(copy.getName()), "changed");
    EXPECT_EQ(copy.getAttribute<int>("v", 0), 1);

    // clear removes children and attributes but keeps the name.
    copy.clear();
    EXPECT_EQ(copy.getChildrenCount(), 0u);
    EXPECT_EQ(copy.getAttributesCount(), 0u);
    EXPECT_EQ(str(copy.getName()), "changed");
}

TEST(DataItem, TraceDump)
{
    DataItem a("a");
    a.addAttribute("k", "v");
    DataItem& b = a.addChild();
    b.setName("b");
    b.setContent("text");
    b.addChild().setName("c");
    MvlString indent;
    // Each line holds the name, then " k=v" per attribute, then the content in brackets. Each
    // child is indented three spaces further. The indent comes back unchanged afterwards.
    EXPECT_EQ(str(a.traceDataItems(indent)), "a k=v\n   b[text]\n      c\n");
    EXPECT_EQ(indent.length(), 0u);
    MvlString prefix("> ");
    // The given prefix starts every line, before the extra indent.
    EXPECT_EQ(str(a.getChildAt(0).traceDataItems(prefix)), "> b[text]\n>    c\n");
}

TEST(DataItem, Vector3TokenReader)
{
    struct Case
    {
        const char* text;
        float x, y, z;
    };
    // Either bracket style works, and leading blanks and trailing text are ignored. Two or four
    // values, or no text at all, leave the vector unchanged. In "(a,,3)" the unreadable fields
    // become 0.
    const Case cases[] = {
        {"(1,2,3)", 1, 2, 3},
        {"[1.5,-2,3e1]", 1.5f, -2, 30},
        {"(1,2)", 9, 9, 9},
        {"(1,2,3,4)", 9, 9, 9},
        {"(1)", 9, 9, 9},
        {"", 9, 9, 9},
        {"  (4,5,6) tail", 4, 5, 6},
        {"(a,,3)", 0, 0, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // The preset 9s show which cases leave the vector untouched.
        Vector3 v(9, 9, 9);
        std::istringstream in(c.text);
        in >> v;
        EXPECT_EQ(v.x, c.x);
        EXPECT_EQ(v.y, c.y);
        EXPECT_EQ(v.z, c.z);
    }
}

} // namespace
} // namespace mvl
