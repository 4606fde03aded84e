// Free string functions: split, trim, suffixes, common substrings, alphanumerising and hashing.
#include "mvlCore/system/utils/mvlStringOperators.h"

#include <cctype>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using mvl::MvlString;

// Converted to std::string, so gtest can compare whole results and print them when they differ.
std::vector<std::string> pieces(const mvl::Array<MvlString>& array)
{
    std::vector<std::string> result;
    for (const MvlString& s : array)
        result.push_back(s.toStdString());
    return result;
}

TEST(StringOperatorsTest, SplitYieldsEmptyPiecesBetweenSeparators)
{
    struct Case
    {
        const char* text;
        const char* separator;
        std::vector<std::string> expected;
    };
    // Each separator ends a piece, so a trailing separator gives a trailing empty piece; empty
    // text and an empty separator give no pieces at all.
    const Case cases[] = {
        {"a,,b,", ",", {"a", "", "b", ""}},
        {",a", ",", {"", "a"}},
        {"abc", ",", {"abc"}},
        {"one::two::", "::", {"one", "two", ""}},
        {"", ",", {}},
        {"abc", "", {}},
        {",", ",", {"", ""}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "'" << c.text << "' by '" << c.separator << "'");
        mvl::Array<MvlString> out;
        mvl::split(MvlString(c.text), MvlString(c.separator), out);
        EXPECT_EQ(pieces(out), c.expected);
    }
    mvl::Array<MvlString> out;
    out.push_back(MvlString("kept"));
    mvl::split(MvlString("x y"), MvlString(" "), out);
    // split appends to out instead of clearing it.
    EXPECT_EQ(pieces(out), (std::vector<std::string>{"kept", "x", "y"}));
}

TEST(StringOperatorsTest, TrimCaseSuffixAndCharacterReplacement)
{
    EXPECT_EQ(mvl::trim(MvlString("  a b  "), ' '), "a b");
    // Text made only of the trimmed character becomes empty.
    EXPECT_EQ(mvl::trim(MvlString("    "), ' '), "");
    EXPECT_EQ(mvl::trim(MvlString(""), ' '), "");
    EXPECT_EQ(mvl::trim(MvlString("xxaxx"), 'x'), "a");
    EXPECT_EQ(mvl::trim(MvlString("a"), ' '), "a");

    EXPECT_EQ(mvl::toLower(MvlString("AbC")), "abc");
    EXPECT_EQ(mvl::toUpper(MvlString("AbC")), "ABC");

    struct SuffixCase
    {
        const char* text;
        const char* suffix;
        bool expected;
    };
    // An empty suffix matches any text, including empty text; a suffix longer than the text never
    // matches.
    const SuffixCase suffixes[] = {{"file.mchr", ".mchr", true},
                                   {"file.mchr", "", true},
                                   {"chr", "mchr", false},
                                   {"file.mchr", ".mch", false},
                                   {"", "", true}};
    for (const SuffixCase& c : suffixes)
        EXPECT_EQ(mvl::endsWith(MvlString(c.text), MvlString(c.suffix)), c.expected)
            << c.text << " / " << c.suffix;

    EXPECT_EQ(mvl::replaceChar(MvlString("a\\b\\c"), '\\', '/'), "a/b/c");
    char path[] = "a\\b\\c";
    // Only the first three characters are converted: the backslash at index 1 becomes '/', and the
    // one at index 3 stays.
    mvl::replaceBackSlashWithForwardSlash(path, 3);
    EXPECT_STREQ(path, "a/b\\c");
}

TEST(StringOperatorsTest, LongestCommonSubstringPrefersTheOneEndingFirstInA)
{
    struct Case
    {
        const char* a;
        const char* b;
        const char* expected;
    };
    // Ties go to the match that ends first in a: "abXcd" and "cdab" share "ab" and "cd", both of
    // length 2, and "ab" wins; matching is case-sensitive, so "leftArm" against "LeftArmRoll"
    // gives "eftArm", of length 6.
    const Case cases[] = {
        {"abcdef", "zcdemf", "cde"}, {"abXcd", "cdab", "ab"}, {"leftArm", "LeftArmRoll", "eftArm"},
        {"abc", "xyz", ""},          {"", "abc", ""},         {"abc", "", ""},
        {"aaaa", "aa", "aa"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
        // Starting from "previous" shows that the result is overwritten, even with an empty string
        // when nothing is shared.
        MvlString result("previous");
        unsigned int length = mvl::longuestCommonSubstring(result, MvlString(c.a), MvlString(c.b));
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(length, strlen(c.expected));
    }
}

TEST(StringOperatorsTest, AlphaNumerizing)
{
    struct Case
    {
        const char* input;
        const char* expected;
        bool changed;
    };
    const Case cases[] = {
        {"leftArm", "leftArm", false},
        {"left arm", "leftArm", true},
        {"bras_gauche", "bras_gauche", true},
        {"\xE9paule", "epaule", true},
        {"\xE0\xE2\xE8\xE9\xEA\xEB\xEE\xEF\xF4\xF6\xF9\xFB", "aaeeeeiioouu", true},
        {"trailing ", "trailing", true},
        {" leading", "Leading", true},
        {"a-b.c", "a_b_c", true},
        {"double  space", "doubleSpace", true},
        {"space \xE9t\xE9", "spaceEte", true},
        {"utf8 \xC3\xA9", "utf8__", true},
        {"", "", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.input);
        char copy[64];
        EXPECT_EQ(mvl::alphaNumerizeNameWithCopy(c.input, copy), c.changed);
        EXPECT_STREQ(copy, c.expected);

        MvlString inPlace(c.input);
        EXPECT_EQ(mvl::alphaNumerizeName(inPlace), c.changed);
        EXPECT_EQ(inPlace, c.expected);
        // Working in place, the buffer is expected to shrink to exactly the new text plus its NUL.
        EXPECT_EQ(inPlace.bufferSize(), strlen(c.expected) + 1);

        const char* kept = mvl::alphaNumerizeNameStr(c.input);
        EXPECT_STREQ(kept, c.expected);
        // alphaNumerizeNameStr hands back the input pointer itself when the expected result says
        // nothing changed, and otherwise a copy.
        EXPECT_EQ(kept == c.input, !c.changed);
    }
}

/// Alphanumerising with the byte after a space upper-cased as it stands (toupper) instead of
/// converted first: the simpler rule the library does not follow.
std::string upperCasedAsItStands(const char* src)
{
    std::string out;
    // Traced on "a   b": the first space upper-cases the second space, which stays a space; the
    // third space then upper-cases 'b', giving "a B".
    for (const char* p = src; *p != '\0'; ++p)
    {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == ' ')
        {
            // A space at the very end is dropped, since no byte follows it.
            if (p[1] != '\0')
                out += static_cast<char>(toupper(static_cast<unsigned char>(*++p)));
            continue;
        }
        char plain[2] = {*p, '\0'};
        char converted[2];
        // Every other byte goes through the library one at a time, so the two rules can differ
        // only right after a space.
        mvl::alphaNumerizeNameWithCopy(plain, converted);
        out += converted;
    }
    return out;
}

bool isElementNameText(const std::string& s)
{
    // Only letters, digits and '_' count as name text.
    for (char c : s)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

TEST(StringOperatorsTest, AfterASpaceTheNextByteIsConvertedBeforeItIsUpperCased)
{
    // Exactly the inputs where converting the byte after a space differs from upper-casing it
    // as it stands: only the former always gives letters, digits and '_'.
    struct Case
    {
        const char* input;
        const char* converted;  // the library's result
        const char* asItStands; // the other rule's result
    };
    const Case cases[] = {
        {"a  b", "aB", "a b"},
        {"a   b", "aB", "a B"},
        {"a  ", "a", "a "},
        {"a -b", "a_b", "a-b"},
        {"a .b", "a_b", "a.b"},
        {"a \x01", "a_", "a\x01"},
        {"a \xE9t\xE9", "aEte", "a\xE9te"},
        {"utf8 \xC3\xA9", "utf8__", "utf8\xC3_"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.input);
        char out[64];
        EXPECT_TRUE(mvl::alphaNumerizeNameWithCopy(c.input, out));
        EXPECT_STREQ(out, c.converted);
        EXPECT_TRUE(isElementNameText(out));
        EXPECT_EQ(upperCasedAsItStands(c.input), c.asItStands);
        // Every result of the other rule holds at least one byte outside that set.
        EXPECT_FALSE(isElementNameText(c.asItStands));
    }
    // Everywhere else the two rules agree: after a space a letter, a digit or '_'.
    for (const char* same : {"left arm", " leading", "trailing ", "a 1", "a _b", "x y z", "ab"})
    {
        SCOPED_TRACE(same);
        char out[64];
        mvl::alphaNumerizeNameWithCopy(same, out);
        EXPECT_EQ(upperCasedAsItStands(same), out);
    }
}

TEST(StringOperatorsTest, AlphaNumericCopiesStayValidUntilReset)
{
    mvl::resetAlphaNumericCopiesBuffer();
    const char* name = "leftArm";
    EXPECT_EQ(mvl::alphaNumerizeNameStr(name), name);
    EXPECT_EQ(mvl::getAlphaNumericCopiesBufferIndex(), 0u);
    const char* first = mvl::alphaNumerizeNameStr("left arm");
    const char* second = mvl::alphaNumerizeNameStr("left arm");
    EXPECT_NE(first, second);
    // "leftArm" is 7 characters plus its NUL, so each copy takes 8 bytes, and the index reaches 16
    // after two copies.
    EXPECT_EQ(second, first + 8);
    EXPECT_STREQ(first, "leftArm");
    EXPECT_STREQ(second, "leftArm");
    EXPECT_EQ(mvl::getAlphaNumericCopiesBufferIndex(), 16u);
    mvl::resetAlphaNumericCopiesBuffer();
    // Reset moves the index back to the start, so the next copy lands at the first address and
    // overwrites what first pointed to.
    EXPECT_EQ(mvl::alphaNumerizeNameStr("a b"), first);
}

TEST(StringOperatorsDeathTest, FullCopiesBufferIsFatal)
{
    auto overflow = []
    {
        mvl::resetAlphaNumericCopiesBuffer();
        std::string name(40000, '-');
        mvl::alphaNumerizeNameStr(name.c_str()); // 40001 bytes: fits
        // An exact fit to the last byte is allowed.
        std::string rest(mvl::ALPHANUM_BUFFER_SIZE - 40001 - 1, '-');
        // 40001 bytes plus ALPHANUM_BUFFER_SIZE - 40001 bytes fill the buffer exactly, so the
        // index equals the size, which the check allows.
        mvl::alphaNumerizeNameStr(rest.c_str());
        mvl::alphaNumerizeNameStr("leftArm"); // needs no copy: no room needed
        mvl::alphaNumerizeNameStr("-");       // two bytes more than the buffer holds
    };
    // The report must name the source file, the function and the failed condition.
    EXPECT_EXIT(overflow(), testing::KilledBySignal(SIGTRAP),
                "mvlStringOperators.cpp\\([0-9]+\\) : alphaNumerizeNameStr\n\nMorvel assert "
                "failed: alphaNumericCopiesBufferIndex <= ALPHANUM_BUFFER_SIZE");
}

TEST(StringOperatorsTest, HashCodes)
{
    struct Case
    {
        const char* text;
        unsigned int hash;
    };
    // These fixed values pin the exact hash, so any change to its formula fails here.
    const Case cases[] = {{"", 0}, {"a", 97}, {"ab", 12514}, {"abc", 1601915}};
    for (const Case& c : cases)
        EXPECT_EQ(mvl::getHashCode(c.text), c.hash) << c.text;
    // Bytes above 0x7F count as negative numbers.
    EXPECT_EQ(mvl::getHashCode("\xFF"), 0xFFFFFFFFu + (0xFFFFFFFFu >> 16));
    // Long input wraps modulo 2^32 rather than overflowing.
    EXPECT_NE(mvl::getHashCode("abcdefghijklmnopqrstuvwxyz"), 0u);
}

} // namespace
