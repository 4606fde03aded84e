// A program that arms crash reports and crashes on purpose, for the crash report tests:
//   mvlCrashChild <mode>
// The dump directory comes from the environment (TMPDIR and the others). Modes: null-write,
// abort, assertion, thread (a null write on a second thread), stack-overflow, stopped (armed,
// disarmed, then a null write) and restarted (armed twice, then a null write).
#include "mvlCore/system/debug/mvlAssert.h"
#include "mvlCore/system/debug/mvlMinidump.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>

// Outside any anonymous namespace, so that debuggers show the plain names the tests look for.
int* volatile g_nowhere = nullptr;

__attribute__((noinline)) void crashByNullWrite()
{
    *g_nowhere = 42;
}

__attribute__((noinline)) void crashByAbort()
{
    abort();
}

__attribute__((noinline)) void crashByAssertion(int count)
{
    MVL_ASSERT(count < 3);
}

__attribute__((noinline)) int crashByStackOverflow(volatile int depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth < 0) // never: keeps the compiler from calling the recursion endless
        return 0;
    return crashByStackOverflow(depth + 1) + frame[0];
}

void* crashOnThread(void*)
{
    crashByNullWrite();
    return nullptr;
}

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const char* mode = argv[1];
    mvl::Minidump minidump;
    minidump.start(mvl::Minidump::Reporting::Local);
    if (strcmp(mode, "null-write") == 0)
        crashByNullWrite();
    else if (strcmp(mode, "abort") == 0)
        crashByAbort();
    else if (strcmp(mode, "assertion") == 0)
        crashByAssertion(argc + 5);
    else if (strcmp(mode, "stack-overflow") == 0)
        return crashByStackOverflow(0);
    else if (strcmp(mode, "thread") == 0)
    {
        pthread_t thread;
        pthread_create(&thread, nullptr, crashOnThread, nullptr);
        pthread_join(thread, nullptr);
    }
    else if (strcmp(mode, "stopped") == 0)
    {
        minidump.stop();
        crashByNullWrite();
    }
    else if (strcmp(mode, "restarted") == 0)
    {
        minidump.start(mvl::Minidump::Reporting::Local);
        crashByNullWrite();
    }
    minidump.stop();
    return 3; // no crash happened
}
