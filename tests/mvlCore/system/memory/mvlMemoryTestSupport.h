// Doubles and helpers for the memory tracking tests: an outputter that keeps what it receives,
// hand-made capture records, and file reading.
#pragma once

#include "../thread/mvlThreadTestSupport.h"
#include "mvlCore/system/memory/mvlMemoryOutputter.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MVL_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MVL_TEST_SANITIZED 1
#endif

namespace mvltest
{

#ifdef MVL_TEST_SANITIZED
/// The sanitizers replace the C heap and intercept backtrace (one more innermost frame).
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

/// Keeps the records in arrival order, with the calls in order as "start", "alloc <id>",
/// "free <id>", "stop". Called on the logging thread only.
class RecordingOutputter : public mvl::MemoryOutputter
{
public:
    void uninitialize() override {}
    void start() override { calls.push_back("start"); }
    void outputAlloc(const mvl::MemoryAllocationCapture& capture) override
    {
        allocs.push_back(capture);
        calls.push_back("alloc " + std::to_string(capture._allocationId));
    }
    void outputFree(const mvl::MemoryAllocationCapture& capture) override
    {
        frees.push_back(capture);
        calls.push_back("free " + std::to_string(capture._allocationId));
    }
    void stop() override { calls.push_back("stop"); }

    std::vector<mvl::MemoryAllocationCapture> allocs;
    std::vector<mvl::MemoryAllocationCapture> frees;
    std::vector<std::string> calls;
};

/// A record with the given id, sizes (requested 0: a deallocation of -allocatedSize bytes) and
/// stack frames; pointers, time and thread are fixed numbers.
inline mvl::MemoryAllocationCapture makeCapture(uint64_t id, int64_t allocatedSize,
                                                uint64_t requestedSize,
                                                std::vector<uintptr_t> frames = {})
{
    mvl::MemoryAllocationCapture capture{};
    capture._allocationId = id;
    capture._allocatedSize = allocatedSize;
    capture._requestedSize = requestedSize;
    capture._pointer = reinterpret_cast<void*>(uintptr_t(0x1000) + id * 0x100);
    capture._returnedPointer = reinterpret_cast<void*>(uintptr_t(0x1000) + id * 0x100 + 0x1a);
    capture._time = 2500000000u; // 2.5 s with the default resolver
    capture._frame = 4;
    capture._thread = static_cast<pthread_t>(77);
    capture._statId = 3;
    capture._stack.count = static_cast<unsigned int>(frames.size());
    for (size_t i = 0; i < frames.size(); ++i)
        capture._stack.frames[i] = reinterpret_cast<void*>(frames[i]);
    return capture;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// A base path for log files, unique to the process.
inline std::string tempBasePath(const std::string& name)
{
    return std::string(testing::TempDir()) + name + std::to_string(getpid());
}

} // namespace mvltest
