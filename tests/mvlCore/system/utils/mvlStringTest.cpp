// MvlString: sizes and growth, searching against std::string, editing, ordering and streams.
#include "mvlCore/system/utils/mvlString.h"

#include <gtest/gtest.h>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using mvl::MvlString;
constexpr size_t npos = MvlString::npos;

TEST(MvlStringTest, ConstructionSizesAndCapacities)
{
    struct Case
    {
        const char* name;
        MvlString value;
        const char* text;
        size_t bufferSize;
        size_t capacity;
    };
    MvlString hello("hello");
    // Text constructors allocate exactly the length plus the NUL, while a default string and an
    // empty part or substr report a capacity of 8, and empty text, null and a part that starts at
    // the end report 1.
    const Case cases[] = {
        {"default", MvlString(), "", 1, 8},
        {"from text", MvlString("abc"), "abc", 4, 4},
        {"from empty text", MvlString(""), "", 1, 1},
        {"from null", MvlString(static_cast<const char*>(nullptr)), "", 1, 1},
        {"from std::string", MvlString(std::string("hi")), "hi", 3, 3},
        {"copy", MvlString(hello), "hello", 6, 6},
        {"part", MvlString(hello, 1, 3), "ell", 4, 4},
        {"part to the end", MvlString(hello, 2, npos), "llo", 4, 4},
        {"part past the end", MvlString(hello, 3, 10), "lo", 3, 3},
        {"part of length 0", MvlString(hello, 2, 0), "", 1, 8},
        {"part from the end", MvlString(hello, 5, 3), "", 1, 1},
        {"substr(1, npos)", hello.substr(1, npos), "ello", 5, 5},
        {"substr(5, 3)", hello.substr(5, 3), "", 1, 8},
        {"substr past the end", hello.substr(9, 1), "", 1, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.value.c_str(), c.text);
        EXPECT_EQ(c.value.bufferSize(), c.bufferSize);
        // length is always bufferSize minus one, because bufferSize counts the NUL.
        EXPECT_EQ(c.value.length(), c.bufferSize - 1);
        EXPECT_EQ(c.value.capacity(), c.capacity);
    }
}

TEST(MvlStringTest, AppendingOneCharacterAtATimeGrowsByDoublingPlusEight)
{
    MvlString s;
    std::vector<size_t> capacities = {s.capacity()};
    for (int i = 0; i < 100; ++i)
    {
        s += 'x';
        if (s.capacity() != capacities.back())
            capacities.push_back(s.capacity());
    }
    // Capacity 8 holds 7 characters plus the NUL; the eighth needs 9 bytes and gives 2 * 8 + 8 =
    // 24; the 24th character gives 56 and the 56th gives 120, which holds all 100 plus the NUL.
    EXPECT_EQ(capacities, (std::vector<size_t>{8, 24, 56, 120}));
    EXPECT_EQ(s.length(), 100u);
    EXPECT_EQ(s.toStdString(), std::string(100, 'x'));
}

TEST(MvlStringTest, AssignmentGrowthRules)
{
    MvlString s("ab"); // capacity 3
    s = "abcdef";      // text: exactly what is needed
    // "abcdef" needs 7 bytes, and plain text gets exactly that.
    EXPECT_EQ(s.capacity(), 7u);
    s = "x"; // never shrinks
    EXPECT_EQ(s.capacity(), 7u);
    EXPECT_EQ(s, "x");

    MvlString other("0123456789"); // 11 bytes: the growth rule gives max(11, 2 * 7 + 8)
    s = other;
    EXPECT_EQ(s.capacity(), 22u);
    EXPECT_EQ(s, other);
    // Self-assignment must keep the content.
    s = s;
    EXPECT_EQ(s, "0123456789");

    s = 'c';
    EXPECT_EQ(s, "c");
    s = std::string("std");
    EXPECT_EQ(s, "std");
    // The source points into the string's own buffer, so the assignment must cope with bytes that
    // overlap its target.
    s = s.c_str() + 1; // text taken from the string itself
    EXPECT_EQ(s, "td");
}

TEST(MvlStringTest, AppendRawBytesWithOrWithoutTheirNul)
{
    MvlString a("ab");
    // The length 3 takes the NUL from "xy" along, yet the result must not keep it as content: both
    // appends end with length 4 and bufferSize 5.
    a.append("xy", 3);
    EXPECT_EQ(a, "abxy");
    EXPECT_EQ(a.bufferSize(), 5u);
    MvlString b("ab");
    b.append("xy", 2);
    EXPECT_EQ(b, "abxy");
    EXPECT_EQ(b.bufferSize(), 5u);
    b.append("zz", 0);
    EXPECT_EQ(b, "abxy");
    b += "";
    b += MvlString("!");
    EXPECT_EQ(b, "abxy!");
}

TEST(MvlStringTest, EditingFromItsOwnBytes)
{
    // Each of these may reallocate while reading from the block being replaced.
    MvlString s("abcdefgh"); // full: capacity 9
    // s is full, so appending itself needs a larger block while the bytes are still read from the
    // old one.
    s += s;
    EXPECT_EQ(s, "abcdefghabcdefgh");
    MvlString t("abcd");
    t.append(t.c_str() + 1, 2);
    EXPECT_EQ(t, "abcdbc");
    t.insert(0, t.c_str() + 4);
    EXPECT_EQ(t, "bcabcdbc");
    // Replaces "ca" at index 1 with the whole string: "b" + "bcabcdbc" + "bcdbc" gives the result
    // below.
    t.replace(1, 2, t);
    EXPECT_EQ(t, "bbcabcdbcbcdbc");
}

TEST(MvlStringTest, InsertEraseReplace)
{
    struct Case
    {
        const char* name;
        // Functions instead of values, so each case builds its own fresh string.
        std::string (*expected)();
        MvlString (*actual)();
    };
    const Case cases[] = {
        {"insert middle", [] { return std::string("heXYllo"); },
         [] { return MvlString("hello").insert(2, "XY"); }},
        {"insert end", [] { return std::string("helloXY"); },
         [] { return MvlString("hello").insert(5, "XY"); }},
        {"insert bytes", [] { return std::string("Xhello"); },
         [] { return MvlString("hello").insert(0, "XYZ", 1); }},
        {"insert nothing", [] { return std::string("hello"); },
         [] { return MvlString("hello").insert(1, "XY", 0); }},
        {"erase middle", [] { return std::string("hlo"); },
         [] { return MvlString("hello").erase(1, 2); }},
        {"erase past end", [] { return std::string("h"); },
         [] { return MvlString("hello").erase(1, 100); }},
        {"erase nothing", [] { return std::string("hello"); },
         [] { return MvlString("hello").erase(1, 0); }},
        {"erase from end", [] { return std::string("hello"); },
         [] { return MvlString("hello").erase(5, 1); }},
        {"replace", [] { return std::string("hXYZlo"); },
         [] { return MvlString("hello").replace(1, 2, MvlString("XYZ")); }},
        {"replace part", [] { return std::string("hYlo"); },
         [] { return MvlString("hello").replace(1, 2, MvlString("XYZ"), 1, 1); }},
        {"replace rest", [] { return std::string("hYZlo"); },
         [] { return MvlString("hello").replace(1, 2, MvlString("XYZ"), 1, npos); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MvlString actual = c.actual();
        EXPECT_EQ(actual.toStdString(), c.expected());
        // After every edit the buffer must hold exactly the text plus its NUL.
        EXPECT_EQ(actual.bufferSize(), c.expected().size() + 1);
        EXPECT_EQ(actual.c_str()[actual.length()], '\0');
    }
}

TEST(MvlStringTest, SearchesAgreeWithStdString)
{
    const char* texts[] = {"", "a", "aXa", "abcabc", "hello world", "aaaa"};
    const char* needles[] = {"", "a", "c", "abc", "bca", "aa", "zz", "hello world!"};
    // Positions include the text length, one past it and npos, so starts out of range must also
    // agree with std::string.
    const size_t positions[] = {0, 1, 2, 3, 5, 6, 11, 12, npos};
    for (const char* text : texts)
    {
        MvlString s(text);
        std::string truth(text);
        for (size_t pos : positions)
        {
            SCOPED_TRACE(testing::Message() << "'" << text << "' from " << pos);
            for (const char* needle : needles)
            {
                SCOPED_TRACE(needle);
                // The needles include an empty one and one longer than any text.
                EXPECT_EQ(s.find(MvlString(needle), pos), truth.find(needle, pos));
                EXPECT_EQ(s.rfind(MvlString(needle), pos), truth.rfind(needle, pos));
                EXPECT_EQ(s.find_first_of(needle, pos), truth.find_first_of(needle, pos));
                EXPECT_EQ(s.find_last_of(needle, pos), truth.find_last_of(needle, pos));
                EXPECT_EQ(s.find_first_not_of(needle, pos), truth.find_first_not_of(needle, pos));
                EXPECT_EQ(s.find_last_not_of(needle, pos), truth.find_last_not_of(needle, pos));
            }
            for (char c : {'a', 'X', 'o', 'q'})
            {
                SCOPED_TRACE(c);
                EXPECT_EQ(s.find_first_of(c, pos), truth.find_first_of(c, pos));
                EXPECT_EQ(s.find_last_of(c, pos), truth.find_last_of(c, pos));
                EXPECT_EQ(s.find_first_not_of(c, pos), truth.find_first_not_of(c, pos));
                EXPECT_EQ(s.find_last_not_of(c, pos), truth.find_last_not_of(c, pos));
            }
        }
    }
    EXPECT_EQ(MvlString("abc").find(MvlString("c"), 0), 2u);
    EXPECT_EQ(MvlString("aXa").rfind(MvlString("a"), npos), 2u);
}

TEST(MvlStringTest, OrderingTakesBytesAsSignedChars)
{
    struct Case
    {
        const char* a;
        const char* b;
        int sign; // of compare(a, b)
    };
    const Case cases[] = {
        {"abc", "abd", -1},
        {"ab", "abc", -1},
        {"abc", "abc", 0},
        {"", "", 0},
        {"\xE9", "a", -1},
        {"a\xE9", "a\x7F", -1},
        {"b", "a", 1},
        {"abcdefghij", "abcdefghiz", -1},
        {"abc\xE9"
         "defgh",
         "abcadefgh", -1},
        {"abcdefghijklm", "abcdefghijkl", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        MvlString a(c.a), b(c.b);
        int result = a.compare(b);
        // Only the sign is checked here; the exact values are pinned below.
        EXPECT_EQ((result > 0) - (result < 0), c.sign);
        EXPECT_EQ(a < b, c.sign < 0);
        EXPECT_EQ(b<a, c.sign> 0);
        EXPECT_EQ(a == b, c.sign == 0);
        EXPECT_EQ(a == c.b, c.sign == 0);
    }
    // compare returns the difference of the first bytes that differ.
    EXPECT_EQ(MvlString("abc").compare(MvlString("abd")), 'c' - 'd');
    // When one string is a prefix of the other, the result is the difference of their lengths, 2 -
    // 4.
    EXPECT_EQ(MvlString("ab").compare(MvlString("abcd")), -2);
    // As a signed char 0xE9 is -23, so compare gives -23 - 97 = -120, and that string sorts before
    // "a".
    EXPECT_EQ(MvlString("\xE9").compare(MvlString("a")), -23 - 'a');
}

TEST(MvlStringTest, ConcatenationWithTextAndNumbers)
{
    EXPECT_EQ(MvlString("x") + 2.5f, "x2.5");
    EXPECT_EQ(MvlString("id") + 7u, "id7");
    EXPECT_EQ(MvlString("a") + MvlString("b"), "ab");
    EXPECT_EQ(MvlString("a") + "bc", "abc");
    EXPECT_EQ("ab" + MvlString("c"), "abc");

    // Numbers look exactly as the standard stream writes them by default.
    const double doubles[] = {0.1, 1.5, 1e8, -2.25, 123456789.0, 1e-5, 0.0, 3.14159265};
    for (double d : doubles)
    {
        std::ostringstream truth;
        truth << "v" << d;
        EXPECT_EQ((MvlString("v") + d).toStdString(), truth.str());
        std::ostringstream truthFloat;
        truthFloat << "v" << static_cast<float>(d);
        EXPECT_EQ((MvlString("v") + static_cast<float>(d)).toStdString(), truthFloat.str());
    }
    const int ints[] = {0, -1, 42, std::numeric_limits<int>::min(),
                        std::numeric_limits<int>::max()};
    for (int i : ints)
        EXPECT_EQ((MvlString("n") + i).toStdString(), "n" + std::to_string(i));
    // The largest unsigned int must print in full and with no sign.
    EXPECT_EQ(MvlString("u") + 4294967295u, "u4294967295");
}

TEST(MvlStringTest, StreamExtractionMatchesStdString)
{
    const char* inputs[] = {"hello world", "   padded  ", "", "   ", "last", "a\tb\nc"};
    for (const char* input : inputs)
    {
        SCOPED_TRACE(testing::Message() << "'" << input << "'");
        std::istringstream mine(input), theirs(input);
        for (int word = 0; word < 3; ++word)
        {
            // Starting non-empty shows that a failed extraction leaves the string empty.
            MvlString s("previous");
            std::string t = "previous";
            mine >> s;
            theirs >> t;
            EXPECT_EQ(mine.fail(), theirs.fail());
            EXPECT_EQ(mine.eof(), theirs.eof());
            if (!theirs.fail())
                EXPECT_EQ(s.toStdString(), t);
            else
                EXPECT_TRUE(s.empty());
            // Clearing the flags first lets tellg report a position instead of failing after eof
            // or a failure.
            mine.clear();
            theirs.clear();
            EXPECT_EQ(mine.tellg(), theirs.tellg()); // white space after a word stays
        }
    }
    // A word far longer than any starting capacity makes extraction grow the buffer while it
    // reads.
    std::string longWord(1000, 'w');
    std::istringstream in(longWord + " next");
    MvlString s;
    in >> s;
    EXPECT_EQ(s.toStdString(), longWord);

    std::ostringstream out;
    out << MvlString("text") << MvlString("");
    // An empty string writes nothing.
    EXPECT_EQ(out.str(), "text");
}

TEST(MvlStringTest, MovedFromStringIsEmptyAndUsable)
{
    MvlString source("content");
    MvlString target(std::move(source));
    EXPECT_EQ(target, "content");
    EXPECT_TRUE(source.empty());
    EXPECT_STREQ(source.c_str(), "");
    // The moved-from string gives up its block entirely: capacity 0, while c_str still gives "".
    EXPECT_EQ(source.capacity(), 0u);
    MvlString copy(source);
    EXPECT_TRUE(copy.empty());
    // Every call below must work on that empty, blockless state, and appending allocates again.
    source.clear();
    source.toUpperSelf();
    EXPECT_EQ(source.find(MvlString("")), 0u);
    source += "again";
    EXPECT_EQ(source, "again");

    MvlString other("x");
    other = std::move(target);
    EXPECT_EQ(other, "content");
    target = "reused";
    EXPECT_EQ(target, "reused");
    target.swap(other);
    EXPECT_EQ(target, "content");
    EXPECT_EQ(other, "reused");
}

TEST(MvlStringTest, CaseConversionInPlace)
{
    // 0xE9 is not an ASCII letter, and both conversions leave it as it is.
    MvlString s("MiXeD 123 \xE9");
    s.toLowerSelf();
    EXPECT_EQ(s, "mixed 123 \xE9");
    s.toUpperSelf();
    EXPECT_EQ(s, "MIXED 123 \xE9");
}

} // namespace
