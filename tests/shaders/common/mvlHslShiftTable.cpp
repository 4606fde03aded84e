// Reader of the shared HSL colour-change reference table (tests/data/color/hslShiftTable.csv).
#include "mvlHslShiftTable.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace mvl
{
namespace test
{

std::vector<HslShiftRow> loadHslShiftTable()
{
    // The table lives under MVL_TEST_DATA_DIR, relative to which the path is built.
    const std::string path = std::string(MVL_TEST_DATA_DIR) + "/color/hslShiftTable.csv";
    std::vector<HslShiftRow> rows;
    std::ifstream in(path);
    std::string text;
    // A missing or empty file fails the test and yields no rows.
    if (!std::getline(in, text))
    {
        ADD_FAILURE() << "cannot read " << path;
        return rows;
    }
    // The header must name the nine columns in this order; a mismatch is reported, but parsing
    // continues.
    EXPECT_EQ(text, "r,g,b,h,s,l,outR,outG,outB") << path;
    for (int line = 2; std::getline(in, text); ++line)
    {
        if (text.empty())
        {
            continue;
        }
        float values[9];
        const char* cursor = text.c_str();
        int count = 0;
        for (; count < 9; ++count)
        {
            char* end = nullptr;
            values[count] = std::strtof(cursor, &end);
            // strtof skips leading whitespace; a field that does not start with a number stops the
            // loop early.
            if (end == cursor)
            {
                break;
            }
            // A single comma is stepped over between fields.
            cursor = *end == ',' ? end + 1 : end;
        }
        // Exactly nine numbers and nothing after them: "1,2,3" stops with count 3, and trailing
        // text leaves the cursor off the terminating NUL.
        if (count != 9 || *cursor != '\0')
        {
            ADD_FAILURE() << path << ":" << line << ": expected 9 numbers";
            continue;
        }
        rows.push_back({line,
                        {values[0], values[1], values[2]},
                        values[3],
                        values[4],
                        values[5],
                        {values[6], values[7], values[8]}});
    }
    EXPECT_GT(rows.size(), 0u) << path;
    return rows;
}

// Groups keep first-seen order, and rows keep file order within a group. A row joins the first
// group whose first row has exactly equal h, s and l, found by a linear search.
std::vector<std::vector<HslShiftRow>> groupByParameters(const std::vector<HslShiftRow>& rows)
{
    std::vector<std::vector<HslShiftRow>> groups;
    for (const HslShiftRow& row : rows)
    {
        bool placed = false;
        for (auto& group : groups)
        {
            const HslShiftRow& first = group.front();
            if (first.h == row.h && first.s == row.s && first.l == row.l)
            {
                group.push_back(row);
                placed = true;
                break;
            }
        }
        if (!placed)
        {
            groups.push_back({row});
        }
    }
    return groups;
}

} // namespace test
} // namespace mvl
