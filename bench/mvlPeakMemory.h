// Peak memory of work run once, measured in a child process, for the benchmark programs.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mvlBench
{

// A line "<key> <n> kB" of /proc/self/status, in KiB (-1 when missing).
inline long statusKiB(const char* key)
{
    FILE* file = fopen("/proc/self/status", "r");
    if (file == nullptr)
        return -1;
    char line[256];
    long value = -1;
    size_t length = strlen(key);
    while (fgets(line, sizeof(line), file) != nullptr)
        if (strncmp(line, key, length) == 0 && line[length] == ':')
            value = strtol(line + length + 1, nullptr, 10);
    fclose(file);
    return value;
}

// How far resident memory grows (KiB) while a child process runs work once. The child inherits
// the parent's heap: its free memory is returned first (else the work would reuse pages already
// resident and look smaller), and the peak is reset so that it counts from there.
inline long peakGrowthKiB(const std::function<void()>& work)
{
    int channel[2];
    if (pipe(channel) != 0)
        return -1;
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0)
    {
        close(channel[0]);
        malloc_trim(0);
        long start = statusKiB("VmRSS");
        if (FILE* reset = fopen("/proc/self/clear_refs", "w"))
        {
            fputs("5", reset); // peak resident size := current
            fclose(reset);
        }
        work();
        long growth = statusKiB("VmHWM") - start;
        ssize_t written = write(channel[1], &growth, sizeof(growth));
        _exit(written == sizeof(growth) ? 0 : 1);
    }
    close(channel[1]);
    long growth = -1;
    if (read(channel[0], &growth, sizeof(growth)) != sizeof(growth))
        growth = -1;
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return growth;
}

} // namespace mvlBench
