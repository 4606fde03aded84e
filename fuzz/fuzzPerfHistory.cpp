// Fuzzes the performance history reader: any file content gives a mean or a refusal, never a
// crash, hang or leak; a run appended to it is always read back.
#include "mvlCore/system/time/mvlPerfLogger.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/fuzzPerfHistory" + std::to_string(getpid()) + ".csv";
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr || fwrite(data, 1, size, file) != size || fclose(file) != 0)
        abort();

    mvl::PerfLogger perf(mvl::MvlString(path.c_str()), mvl::MvlString("fuzz"), 0.1, false, false);
    double before = 0.0;
    bool hadValues = perf.getMeanValueFromFile(&before, false);
    if (hadValues && std::isnan(before))
        abort(); // a mean of finite values can overflow, but never be NaN
    perf.getMeanValueFromFile(&before, true);

    // The appended line is found by both readings, whatever came before it.
    perf.addResult(1.0);
    if (!perf.flushResultsInFile())
        abort();
    double after = 0.0;
    if (!perf.getMeanValueFromFile(&after, true) || !perf.getMeanValueFromFile(&after, false))
        abort();
    return 0;
}
