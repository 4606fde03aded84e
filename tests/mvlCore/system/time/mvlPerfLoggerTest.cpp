// Performance history files: line layout, reading back, damaged lines and the margin test.
#include "mvlCore/system/time/mvlPerfLogger.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using mvl::MvlString;
using mvl::PerfLogger;

// Gives each test a CSV path in the test temp directory, made unique by the process id. The file
// is removed before and after each test, so every test starts with no file.
struct PerfLoggerTest : testing::Test
{
    std::string path =
        std::string(testing::TempDir()) + "mvlPerfLoggerTest" + std::to_string(getpid()) + ".csv";

    void SetUp() override { remove(path.c_str()); }
    void TearDown() override { remove(path.c_str()); }

    // Replaces the whole file with text. Binary mode writes the line ends exactly as given.
    void write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    // Returns the lines without their '\n'; a last line with no line end is still returned.
    std::vector<std::string> readLines()
    {
        std::ifstream file(path, std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }
    // By default: no prefix, a 10% margin, no assert on failure, and the line is written even
    // outside the margin.
    PerfLogger logger(const char* prefix = "", double margin = 0.1, bool assertOnFailure = false,
                      bool flushOnlyWhenWithinMargin = false)
    {
        return PerfLogger(MvlString(path.c_str()), MvlString(prefix), margin, assertOnFailure,
                          flushOnlyWhenWithinMargin);
    }
};

// Splits on ';'. getline drops a trailing empty field, so "a;b;" gives two fields, while an empty
// field in the middle is kept.
std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> result;
    std::stringstream stream(line);
    for (std::string field; std::getline(stream, field, ';');)
        result.push_back(field);
    return result;
}

// The names count like spreadsheet columns: 26 single letters, then 676 pairs. So zero-based 26 is
// "AA", and 702 (26 + 676) is "AAA". One-based indexes shift everything by one.
TEST(PerfLoggerColumnTest, SpreadsheetColumnNames)
{
    struct Case
    {
        int index;
        bool oneBased;
        const char* name;
    };
    const Case cases[] = {{0, false, "A"},    {25, false, "Z"},    {26, false, "AA"},
                          {27, false, "AB"},  {51, false, "AZ"},   {52, false, "BA"},
                          {701, false, "ZZ"}, {702, false, "AAA"}, {1, true, "A"},
                          {27, true, "AA"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.index) + (c.oneBased ? " one-based" : ""));
        EXPECT_STREQ(PerfLogger::getColumnName(c.index, c.oneBased).c_str(), c.name);
    }
    // Zero taken as one-based means column -1, which fails the column >= 0 assert.
    EXPECT_EXIT(PerfLogger::getColumnName(0, true), testing::KilledBySignal(SIGTRAP),
                "column >= 0");
}

TEST_F(PerfLoggerTest, LineHoldsFormulaDateProductPrefixAndResults)
{
    // Four lines already exist, so the new results land on row 5, as the formula shows.
    write("a\nb\nc\nd\n");
    PerfLogger perf = logger();
    EXPECT_FALSE(perf.flushResultsInFile()); // nothing to write yet
    // The scalar and array forms both append to the pending results.
    perf.addResult(1.5);
    mvl::PODArray<double> more{2.0, 0.1};
    perf.addResult(more);
    // A flush writes one line and empties the pending results.
    ASSERT_TRUE(perf.flushResultsInFile());
    EXPECT_TRUE(perf.getResults().empty());

    std::vector<std::string> lines = readLines();
    ASSERT_EQ(lines.size(), 5u);
    const std::string& line = lines[4];
    std::vector<std::string> columns = fields(line);
    // The 11 fields are: position, formula, date, time, computer name, product, platform, one
    // empty prefix field, then the three results.
    ASSERT_EQ(columns.size(), 11u) << line;
    // The results start in column I (index 8), so three results on row 5 span I5:K5.
    EXPECT_EQ(columns[1], "=AVERAGE(I5:K5)");
    EXPECT_TRUE(std::regex_match(columns[2], std::regex("[0-9]{4}/[1-9][0-9]?/[1-9][0-9]?")));
    EXPECT_TRUE(std::regex_match(columns[3], std::regex("[0-9]{1,2}:[0-9]{1,2}:[0-9]{1,2}")));
    EXPECT_EQ(columns[4], "noName");
    EXPECT_EQ(columns[5], "MorvelCore 5.0 5.0.4 RELEASE");
    EXPECT_EQ(columns[6], "LINUX");
    // An empty prefix still leaves one empty column.
    EXPECT_EQ(columns[7], "");
    // Values are printed in short form, so 2.0 appears as "2".
    EXPECT_EQ(std::vector<std::string>(columns.begin() + 8, columns.end()),
              (std::vector<std::string>{"1.5", "2", "0.1"}));
    // The first column is the position of the results, left-aligned in 8 characters.
    size_t position = std::stoul(columns[0]);
    // The position field is padded to a fixed width; it counts characters from the start of the
    // line.
    EXPECT_EQ(columns[0].size(), 8u);
    // Every result, the last one included, is followed by ';'.
    EXPECT_EQ(line.substr(position), "1.5;2;0.1;");
}

TEST_F(PerfLoggerTest, PrefixColumnsShiftTheResults)
{
    PerfLogger perf = logger("scene;64 agents");
    perf.addResult(3.0);
    ASSERT_TRUE(perf.flushResultsInFile()); // a new file: row 1
    std::vector<std::string> columns = fields(readLines().at(0));
    EXPECT_EQ(columns[1], "=AVERAGE(J1:J1)");
    EXPECT_EQ(columns[7], "scene");
    EXPECT_EQ(columns[8], "64 agents");
    EXPECT_EQ(columns[9], "3");
}

TEST_F(PerfLoggerTest, RunsAreReadBackAndDamagedLinesSkipped)
{
    double mean = 0.0;
    EXPECT_FALSE(logger().getMeanValueFromFile(&mean, false)); // no file

    PerfLogger perf = logger();
    perf.addResult(2.0);
    perf.addResult(4.0);
    // Two flushes write two lines: one with 2 and 4, and one with 9.
    ASSERT_TRUE(perf.flushResultsInFile());
    perf.addResult(9.0);
    ASSERT_TRUE(perf.flushResultsInFile());
    {
        std::ofstream file(path, std::ios::binary | std::ios::app);
        // Each hand-written line breaks one reading rule. The last one is valid, but it counts
        // only when other computers are included.
        file << "9999;beyond the end\n"                                  // position past the line
             << "garbage without a position\n"                           // no leading number
             << "31      ;x;d;t;noName;p;LINUX;;nan;inf;abc;1e999;7x;\n" // no finite value
             << "32      ;x;d;t;otherPC;p;LINUX;;100;\n";                // another computer
    }
    // true keeps only the lines of this computer (noName) and skips damaged lines. The mean is
    // over single values, (2 + 4 + 9) / 3 = 5, not over line means, which would give 6.
    ASSERT_TRUE(perf.getMeanValueFromFile(&mean, true));
    EXPECT_DOUBLE_EQ(mean, 5.0); // (2 + 4 + 9) / 3
    ASSERT_TRUE(perf.getMeanValueFromFile(&mean, false));
    // With every computer included, the line holding 100 counts too: (2 + 4 + 9 + 100) / 4 =
    // 28.75.
    EXPECT_DOUBLE_EQ(mean, 115.0 / 4.0);

    // The flushes cleared the pending results, so there is nothing to average.
    EXPECT_FALSE(perf.getMeanValueFromResults(&mean));
    perf.addResult(1.0);
    perf.addResult(2.0);
    ASSERT_TRUE(perf.getMeanValueFromResults(&mean));
    EXPECT_DOUBLE_EQ(mean, 1.5);
}

TEST_F(PerfLoggerTest, LastLineWithoutLineEndIsEndedFirst)
{
    // "unfinished" has no line end. The logger must end it first, or the new results would be
    // joined onto that line.
    write("first\nunfinished");
    PerfLogger perf = logger();
    perf.addResult(6.0);
    ASSERT_TRUE(perf.flushResultsInFile());
    std::vector<std::string> lines = readLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "unfinished");
    EXPECT_EQ(fields(lines[2])[1], "=AVERAGE(I3:I3)");
    double mean = 0.0;
    // The earlier lines have no leading position, so only the new line gives values.
    ASSERT_TRUE(perf.getMeanValueFromFile(&mean, true));
    EXPECT_DOUBLE_EQ(mean, 6.0);
}

TEST_F(PerfLoggerTest, UnwritableFileKeepsTheResults)
{
    // The directory does not exist, so the file cannot be opened.
    PerfLogger perf(MvlString("/nonexistent-dir/perf.csv"), MvlString(""), 0.1, false, false);
    perf.addResult(1.0);
    EXPECT_FALSE(perf.flushResultsInFile());
    // A failed flush keeps the pending results.
    EXPECT_EQ(perf.getResults().size(), 1u);
    EXPECT_FALSE(perf.testAndFlushResults());
}

// With a 10% margin and an earlier mean of 10, 10.5 is within the margin and 11.5 is outside it.
// linesAfter counts the first run plus the new line if it was written.
TEST_F(PerfLoggerTest, NewRunsAreComparedWithTheEarlierMean)
{
    struct Case
    {
        const char* name;
        double result;
        bool flushOnlyWhenWithinMargin;
        size_t linesAfter;
    };
    const Case cases[] = {
        {"within the margin", 10.5, true, 2},
        {"outside, kept out of the file", 11.5, true, 1},
        {"outside, written anyway", 11.5, false, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty file.
        remove(path.c_str());
        PerfLogger first = logger();
        first.addResult(10.0);
        ASSERT_TRUE(first.testAndFlushResults()); // no earlier data: written
        PerfLogger perf = logger("", 0.1, false, c.flushOnlyWhenWithinMargin);
        perf.addResult(c.result);
        // All three cases return true because assertOnFailure is false; only the line count shows
        // whether the new run was written.
        EXPECT_TRUE(perf.testAndFlushResults());
        EXPECT_EQ(readLines().size(), c.linesAfter);
    }
}

TEST_F(PerfLoggerTest, RunOutsideTheMarginIsFatalWhenAsked)
{
    PerfLogger first = logger();
    first.addResult(10.0);
    ASSERT_TRUE(first.flushResultsInFile());
    PerfLogger passing = logger("", 0.1, true, true);
    passing.addResult(10.5);
    EXPECT_TRUE(passing.testAndFlushResults());

    PerfLogger failing = logger("", 0.1, true, true);
    failing.addResult(11.5);
    // passing was within the margin, so it was written, and the earlier mean is now 10.25 (from 10
    // and 10.5). 11.5 is about 12% above that, beyond the 10% margin, so the assert fires with the
    // file path in its message.
    EXPECT_EXIT(failing.testAndFlushResults(), testing::KilledBySignal(SIGTRAP),
                "Morvel assert failed: newMeanValueIsWithinMarge\nPerformances are below the "
                "authorized margin defined in file:" +
                    path);
}

} // namespace
