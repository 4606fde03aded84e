// Performance history files: line layout, reading earlier runs and the margin test.
#include "mvlCore/system/time/mvlPerfLogger.h"

#include "mvlCore/mvlCoreLifecycle.h"
#include "mvlCore/system/debug/mvlAssert.h"
#include "mvlCore/system/log/mvlLog.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

namespace mvl
{
namespace
{

// This name is written into the computer column of every line. getMeanValueFromFile with
// sameComputerOnly keeps only lines whose field 4 equals it.
const char* const kComputerName = "noName";
const char* const kFirstColumnTag = "FIRST_VALUED_COLUMN";
const char* const kLastColumnTag = "LAST_VALUED_COLUMN";
// Columns before the prefix: position, formula, date, time, computer, product, system.
constexpr int kColumnsBeforePrefix = 7;
// The position field is left-justified and padded to this width. Its value, text.size() + 8, is
// then the byte offset of the line's first result, as long as that number fits in 8 characters.
constexpr unsigned int kPositionFieldWidth = 8;

// The field of a line that starts at byte `start`, up to the next ';' or the line's end.
std::string fieldAt(const std::string& line, size_t start)
{
    size_t end = line.find(';', start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Skips index separators, so index 4 returns the computer field; a line with fewer fields gives an
// empty string.
std::string fieldNumber(const std::string& line, unsigned int index)
{
    size_t start = 0;
    for (unsigned int i = 0; i < index; ++i)
    {
        start = line.find(';', start);
        if (start == std::string::npos)
            return std::string();
        ++start;
    }
    return fieldAt(line, start);
}

// A carriage return counts as blank, so a last field followed by one still parses.
bool isBlank(const char* text)
{
    for (; *text != '\0'; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\r')
            return false;
    return true;
}

// A whole field holding one finite number (blanks around it allowed).
bool parseValue(const std::string& field, double& value)
{
    const char* begin = field.c_str();
    char* end = nullptr;
    // strtod skips leading whitespace, so "12.5 " parses; an empty field, plain text, inf and nan
    // are all refused.
    value = strtod(begin, &end);
    return end != begin && isBlank(end) && std::isfinite(value);
}

// Adds the results of one history line to sum and count.
void addLineValues(const std::string& line, double& sum, size_t& count)
{
    const char* begin = line.c_str();
    char* end = nullptr;
    // The first field holds the byte offset of the first result; lines with no leading number, or
    // an offset past the end, add nothing. From that offset each ';'-separated field is added if
    // it parses, so the empty tail after the last ';' is skipped.
    long position = strtol(begin, &end, 10);
    if (end == begin || position < 0 || static_cast<unsigned long>(position) > line.size())
        return;
    for (size_t start = static_cast<size_t>(position); start < line.size();)
    {
        size_t stop = line.find(';', start);
        if (stop == std::string::npos)
            stop = line.size();
        double value;
        if (parseValue(line.substr(start, stop - start), value))
        {
            sum += value;
            ++count;
        }
        start = stop + 1;
    }
}

void replaceFirst(MvlString& text, const char* tag, const MvlString& by)
{
    size_t position = text.find(MvlString(tag));
    if (position != MvlString::npos)
        text.replace(position, strlen(tag), by);
}

} // namespace

PerfLogger::PerfLogger(const MvlString& filePath, const MvlString& linePrefix, double margin,
                       bool assertOnFailure, bool flushOnlyWhenWithinMargin)
    : _filePath(filePath), _margin(margin), _assertOnFailure(assertOnFailure),
      _flushOnlyWhenWithinMargin(flushOnlyWhenWithinMargin), _linePrefix(linePrefix),
      _formulaTemplate("=AVERAGE(FIRST_VALUED_COLUMN:LAST_VALUED_COLUMN)")
{
}

void PerfLogger::addResult(const PODArray<double>& results)
{
    for (double result : results)
        _results.push_back(result);
}

bool PerfLogger::getMeanValueFromResults(double* mean) const
{
    if (_results.empty())
        return false;
    double sum = 0.0;
    for (double result : _results)
        sum += result;
    *mean = sum / static_cast<double>(_results.size());
    return true;
}

bool PerfLogger::getMeanValueFromFile(double* mean, bool sameComputerOnly) const
{
    std::ifstream file(_filePath.c_str(), std::ios::binary);
    if (!file)
        return false;
    double sum = 0.0;
    size_t count = 0;
    std::string line;
    while (std::getline(file, line))
    {
        if (sameComputerOnly && fieldNumber(line, 4) != kComputerName)
            continue;
        addLineValues(line, sum, count);
    }
    // No file or no usable value leaves mean untouched and returns false.
    if (count == 0)
        return false;
    *mean = sum / static_cast<double>(count);
    return true;
}

bool PerfLogger::flushResultsInFile()
{
    if (_results.empty())
        return false;

    // Row of the new line, counting the complete lines already there. A last line left without
    // its line end is ended first, so that the new line does not run on from it.
    unsigned long row = 1;
    bool endLastLine = false;
    {
        std::ifstream existing(_filePath.c_str(), std::ios::binary);
        // c starts as a line end, so a missing or empty file gives row 1. Example: contents "x\ny"
        // hold one line end (row 2), and the unterminated "y" raises row to 3 and asks for a
        // leading line end.
        char c = '\n';
        for (char read; existing.get(read);)
        {
            c = read;
            row += c == '\n';
        }
        if (c != '\n')
        {
            endLastLine = true;
            ++row;
        }
    }

    int prefixSeparators = 0;
    for (size_t i = 1; i < _linePrefix.size(); ++i)
        prefixSeparators += _linePrefix[i] == ';';
    // This is the zero-based column of the first result: seven fixed columns, then the prefix,
    // which takes one column even when empty plus one per counted ';'. An empty prefix gives 8,
    // column I; three results on row 5 give =AVERAGE(I5:K5).
    const int firstColumn = kColumnsBeforePrefix + 1 + prefixSeparators;
    const int lastColumn = firstColumn + static_cast<int>(_results.size()) - 1;
    const std::string rowText = std::to_string(row);
    MvlString formula(_formulaTemplate);
    replaceFirst(formula, kFirstColumnTag, getColumnName(firstColumn, false) += rowText.c_str());
    replaceFirst(formula, kLastColumnTag, getColumnName(lastColumn, false) += rowText.c_str());

    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    const ProductInformation& product = getCoreProductInformation();
    char dateTime[128];
    sprintfSafe(dateTime, sizeof(dateTime), "%d/%d/%d;%d:%d:%d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    char productText[600];
    sprintfSafe(productText, sizeof(productText), "%s %u.%u %s RELEASE", product._name,
                static_cast<unsigned>(product._major), static_cast<unsigned>(product._minor),
                product._releaseVersion);

    std::string text = std::string(";") + formula.c_str() + ";" + dateTime + ";" + kComputerName +
                       ";" + productText + ";" + "LINUX;" + _linePrefix.c_str() + ";";
    char position[32];
    // The position counts itself: the 8-character field plus text is the offset where the first
    // result begins.
    sprintfSafe(position, sizeof(position), "%-*lu", static_cast<int>(kPositionFieldWidth),
                static_cast<unsigned long>(text.size() + kPositionFieldWidth));
    std::string line = std::string(endLastLine ? "\n" : "") + position + text;
    for (double result : _results)
    {
        char value[64];
        // %.15g keeps up to 15 significant digits, and the trailing ';' ends each result field.
        sprintfSafe(value, sizeof(value), "%.15g;", result);
        line += value;
    }
    line += "\n";

    std::ofstream file(_filePath.c_str(), std::ios::binary | std::ios::app);
    if (file)
        file << line;
    // On failure the results stay in _results, so a later flush can still write them.
    if (!file || !file.flush())
    {
        MVL_LOG_WARNING("cannot append the performance results to " << _filePath.c_str());
        return false;
    }
    _results.clear();
    return true;
}

bool PerfLogger::testAndFlushResults()
{
    double fileMean = 0.0;
    double resultsMean = 0.0;
    // The file mean is read before the flush, so the new line is not part of its own baseline.
    // Without history or results nothing is compared, and the results count as within margin.
    bool compared = getMeanValueFromFile(&fileMean, true) && getMeanValueFromResults(&resultsMean);
    bool newMeanValueIsWithinMarge = true;
    if (compared)
        newMeanValueIsWithinMarge = resultsMean <= (1.0 + _margin) * fileMean;
    if (newMeanValueIsWithinMarge || !_flushOnlyWhenWithinMargin)
    {
        if (!flushResultsInFile())
            return false;
    }
    // The assertion comes after the flush step, so the results are already on file unless flushing
    // happens only within margin.
    if (_assertOnFailure && compared)
        MVL_ASSERT_MSG(newMeanValueIsWithinMarge,
                       "Performances are below the authorized margin defined in file:%s",
                       _filePath.c_str());
    return true;
}

MvlString PerfLogger::getColumnName(int index, bool oneBased)
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Names use bijective base 26: 0 is A, 25 is Z, and 26 is AA, since the prefix recurses
    // one-based on 26 / 26 = 1, giving A. Likewise 52 is BA.
    int column = oneBased ? index - 1 : index;
    MVL_ASSERT_MSG(column >= 0, "column index %d (%s) has no name", index,
                   oneBased ? "one-based" : "zero-based");
    if (column < 26)
        return MvlString(&kLetters[column], 1);
    MvlString name = getColumnName(column / 26, true);
    name += kLetters[column % 26];
    return name;
}

} // namespace mvl
