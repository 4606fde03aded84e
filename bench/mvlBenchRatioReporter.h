// A console reporter that ends with the ratio of each contender's run to the baseline's run of
// the same benchmark and thread count, measured side by side in one process.
#pragma once

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace mvlbench
{

/// Runs are named "<group><variant>/<rest>", for example "pairs/malloc/real_time/threads:8":
/// each run whose variant is `baseline` ("/malloc") is compared with the runs of the same group
/// and rest whose variant is one of `contenders`. Medians stand for repeated runs.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    RatioReporter(std::string baseline, std::vector<std::string> contenders, std::string title)
        : _baseline(std::move(baseline)), _contenders(std::move(contenders)),
          _title(std::move(title))
    {
    }

    void ReportRuns(const std::vector<Run>& reports) override
    {
        // Repeated runs may reach the reporter only as aggregates: their median stands for them.
        for (const Run& run : reports)
        {
            if (run.error_occurred)
                continue;
            if (run.run_type == Run::RT_Iteration)
                _times[run.run_name.str()].push_back(run.GetAdjustedRealTime());
            else if (run.aggregate_name == "median")
                _times[run.run_name.str()] = {run.GetAdjustedRealTime()};
        }
        ConsoleReporter::ReportRuns(reports);
    }

    void Finalize() override
    {
        std::printf("\nratio %s (median wall time per operation, same thread count)\n",
                    _title.c_str());
        const std::string variant = _baseline + "/";
        for (const auto& [name, baselineTimes] : _times)
        {
            const size_t at = name.find(variant);
            if (at == std::string::npos)
                continue;
            const double baselineTime = median(baselineTimes);
            for (const std::string& contender : _contenders)
            {
                std::string otherName = name;
                otherName.replace(at, _baseline.size(), contender);
                auto other = _times.find(otherName);
                if (other != _times.end() && baselineTime > 0)
                    std::printf("  %-50s %.2fx  (%.1f ns / %.1f ns)\n", otherName.c_str(),
                                median(other->second) / baselineTime, median(other->second),
                                baselineTime);
            }
        }
        ConsoleReporter::Finalize();
    }

private:
    static double median(std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }

    std::string _baseline;
    std::vector<std::string> _contenders;
    std::string _title;
    std::map<std::string, std::vector<double>> _times;
};

} // namespace mvlbench
