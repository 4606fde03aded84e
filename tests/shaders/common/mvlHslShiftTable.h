// Reader of the shared HSL colour-change reference table (tests/data/color/hslShiftTable.csv).
#pragma once

#include <vector>

namespace mvl
{
namespace test
{

/// One reference case: input colour, h/s/l parameters, expected output colour.
struct HslShiftRow
{
    int line; ///< line number in the file, for messages
    float in[3];
    float h, s, l;
    float out[3];
};

/// Per-channel tolerance of a single-precision implementation against the table.
constexpr float kHslTolerance = 1e-5f;

/// All rows of the table; fails the calling test when the file is missing or malformed.
std::vector<HslShiftRow> loadHslShiftTable();

/// The rows split into groups of equal (h, s, l), each group in file order, so that one group can
/// be evaluated as one batch of shading points with varying input colours.
std::vector<std::vector<HslShiftRow>> groupByParameters(const std::vector<HslShiftRow>& rows);

} // namespace test
} // namespace mvl
