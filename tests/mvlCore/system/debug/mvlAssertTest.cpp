// Assertion reports, exit reports and bounded formatting.
#include "mvlCore/system/debug/mvlAssert.h"

#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace
{

// Declared at a known line so the report's place can be checked exactly.
void failingDeallocate(const void* p)
{
    // This line sits two lines above kFailingLine, which the expected report quotes.
    MVL_ASSERT(p != NULL);
}
// __LINE__ - 2 lands on the MVL_ASSERT line, so adding or removing a line between them breaks the
// expected text.
constexpr int kFailingLine = __LINE__ - 2;

std::string g_loggedText;
void recordLog(const char* text, const char* file, unsigned int line, const char* function)
{
    g_loggedText = std::string(text) + "|" + file + "|" + std::to_string(line) + "|" + function;
}

TEST(AssertTest, FailedAssertionPrintsPlaceAndConditionThenTraps)
{
    // EXPECT_EXIT matches standard error against this as a regular expression, which is why the
    // parentheses are escaped.
    std::string expected = std::string(__FILE__) + "\\(" + std::to_string(kFailingLine) +
                           "\\) : failingDeallocate\n\nMorvel assert failed: p != NULL\n";
    EXPECT_EXIT(failingDeallocate(nullptr), testing::KilledBySignal(SIGTRAP), expected);
}

TEST(AssertTest, ExplanationIsAppendedAndCallStackPrinted)
{
    auto fail = []
    {
        int index = 7;
        // index is 7, so the assertion fails and the format appends "index 7 out of range".
        MVL_ASSERT_MSG(index < 3, "index %d out of range", index);
    };
    EXPECT_EXIT(
        fail(), testing::KilledBySignal(SIGTRAP),
        "Morvel assert failed: index < 3\nindex 7 out of range\n.*backtrace\\(\\) returned");
}

TEST(AssertTest, ExitMacroPrintsExitHeader)
{
    EXPECT_EXIT(MVL_EXIT("Not implemented for %s", "float"), testing::KilledBySignal(SIGTRAP),
                "\\) : TestBody\n\nMorvel exit:\nNot implemented for float");
}

TEST(AssertTest, OverlongExplanationIsTruncatedAndTerminated)
{
    std::string longText(5000, 'x');
    // recordLog joins the report text and its place with '|', so the text is everything before the
    // first '|'.
    mvl::setAssertLogHandler(recordLog);
    // The report is only handed over, never fatal, when called directly.
    mvl::assertFailedOutput("cond", "/a/mvlFoo.cpp", "fn", 12, "%s", longText.c_str());
    mvl::setAssertLogHandler(nullptr);
    std::string text = g_loggedText.substr(0, g_loggedText.find('|'));
    // The 5000-character explanation is cut so the whole text is 2047 characters long.
    EXPECT_EQ(text.size(), 2047u);
    EXPECT_EQ(text.rfind("/a/mvlFoo.cpp(12) : fn\n\nMorvel assert failed: cond\nxxx", 0), 0u);
    EXPECT_EQ(g_loggedText.substr(g_loggedText.find('|')), "|mvlAssert|45|assertFailedOutput");
}

TEST(AssertTest, ExitReportIsLoggedFromItsOwnPlace)
{
    mvl::setAssertLogHandler(recordLog);
    // A null format adds nothing after the "Morvel exit:" header.
    mvl::exitOutput("f.cpp", "g", 3, nullptr);
    mvl::setAssertLogHandler(nullptr);
    EXPECT_EQ(g_loggedText, "f.cpp(3) : g\n\nMorvel exit:\n|mvlAssert|76|exitOutput");
}

TEST(SafeFormattingTest, CopiesAndFormatsStayInsideTheBuffer)
{
    char small[4];
    // strcpySafe returns the destination and keeps size - 1 characters, here "012".
    EXPECT_EQ(mvl::strcpySafe(small, sizeof(small), "0123456789"), small);
    EXPECT_STREQ(small, "012");

    char buffer[8];
    // sprintfSafe returns the full length, 12 for "12345-abcdef", while writing only seven
    // characters and a terminator.
    EXPECT_EQ(mvl::sprintfSafe(buffer, sizeof(buffer), "%d-%s", 12345, "abcdef"), 12);
    EXPECT_STREQ(buffer, "12345-a");
    EXPECT_EQ(mvl::sprintfSafe(buffer, sizeof(buffer), "%s", "ok"), 2);
    EXPECT_STREQ(buffer, "ok");

    // A zero-sized destination (the last byte of a full buffer, say) is never written, not even
    // the byte before it.
    char guarded[3] = {'a', 'b', 'c'};
    EXPECT_EQ(mvl::strcpySafe(guarded + 1, 0, "xyz"), guarded + 1);
    EXPECT_EQ(mvl::sprintfSafe(guarded + 1, 0, "%s", "xyz"), 3);
    EXPECT_EQ(std::string(guarded, 3), "abc");
}

} // namespace
