// PerfLogger: a history file of timing results, one line per run, and the check of a new run
// against the earlier ones.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/utils/mvlString.h"

namespace mvl
{

/// Collects the results of one run (times: larger is worse) and appends them to a
/// semicolon-separated history file that a spreadsheet opens directly. Each line reads:
/// the character position of the first result (padded to 8 characters), a formula averaging the
/// line's results, the date, the time, the computer name, the product, the system, the line
/// prefix's columns, then the results. See system/time/README.md.
class MVL_API PerfLogger
{
public:
    /// margin is relative (0.1 allows a mean 10% above the earlier runs' mean). linePrefix may
    /// hold several ";"-separated columns. assertOnFailure makes a run outside the margin a fatal
    /// assertion in testAndFlushResults; flushOnlyWhenWithinMargin keeps such a run out of the
    /// file.
    PerfLogger(const MvlString& filePath, const MvlString& linePrefix, double margin,
               bool assertOnFailure, bool flushOnlyWhenWithinMargin);

    void addResult(double result) { _results.push_back(result); }
    void addResult(const PODArray<double>& results);
    const PODArray<double>& getResults() const { return _results; }

    /// Mean of the results not yet written; false when there are none.
    bool getMeanValueFromResults(double* mean) const;
    /// Mean of every value of the earlier runs in the file (only the lines written by this
    /// computer when sameComputerOnly); false when the file cannot be read or holds no value.
    /// Lines that do not parse are skipped.
    bool getMeanValueFromFile(double* mean, bool sameComputerOnly) const;
    /// Appends the results as one line and clears them; false (results kept) when there are no
    /// results or the file cannot be written, with a warning logged in the latter case.
    bool flushResultsInFile();
    /// Compares the results' mean with the file's mean (within when at most (1 + margin) times
    /// it) and appends the line, unless it is outside the margin and flushOnlyWhenWithinMargin
    /// is set; without earlier values it appends. False when an append failed.
    bool testAndFlushResults();

    /// Spreadsheet name of a column: 0 gives "A", 25 "Z", 26 "AA", 701 "ZZ" (1 gives "A" when
    /// oneBased). A negative column is a fatal assertion.
    static MvlString getColumnName(int index, bool oneBased);

private:
    MvlString _filePath;
    double _margin;
    bool _assertOnFailure;
    bool _flushOnlyWhenWithinMargin;
    MvlString _linePrefix;
    PODArray<double> _results;
    MvlString _formulaTemplate;
};

} // namespace mvl
