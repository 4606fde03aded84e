// Helpers of the stream tests: a log capture, a thread with the stack of a job scheduler worker
// (the smallest stack the library's readers run on), and hand-made binary stream bytes.
#pragma once

#include "mvlCore/system/inspection/mvlUuid.h"
#include "mvlCore/system/log/mvlLogger.h"
#include "mvlCore/system/thread/mvlJobProcessor.h"
#include "mvlCore/system/thread/mvlThreading.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace mvlTest
{

/// Collects the log's messages while it exists.
struct LogCapture : mvl::ILogger
{
    std::vector<std::string> messages;
    void trace(mvl::Log::Module, mvl::Log::Severity, const char* message, const char*, int,
               const char*) override
    {
        messages.push_back(message);
    }
    /// Messages that contain text.
    size_t count(const std::string& text) const
    {
        size_t n = 0;
        for (const std::string& message : messages)
            n += message.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
};

/// Sanitizers make frames several times larger; their builds get a proportionally larger stack.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t kWorkerStackScale = 4;
#else
constexpr size_t kWorkerStackScale = 1;
#endif

inline void runOnWorkerStack(std::function<void()> body)
{
    mvl::threaddef_t thread;
    auto entry = [](void* argument) { (*static_cast<std::function<void()>*>(argument))(); };
    ASSERT_TRUE(
        mvl::createThread(thread, entry, &body, mvl::JobProcessor::kStackSize * kWorkerStackScale));
    mvl::joinThread(thread);
}

/// Little-endian byte building for hand-made streams.
struct Builder
{
    std::vector<unsigned char> bytes;
    Builder& u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
        return *this;
    }
    Builder& byte(unsigned char b)
    {
        bytes.push_back(b);
        return *this;
    }
    Builder& text(const char* s)
    {
        u32(static_cast<uint32_t>(strlen(s)));
        bytes.insert(bytes.end(), s, s + strlen(s));
        return *this;
    }
    Builder& id(const char* uuidText)
    {
        mvl::Uuid id(uuidText);
        const auto* p = reinterpret_cast<const unsigned char*>(&id);
        bytes.insert(bytes.end(), p, p + 16);
        return *this;
    }
};

} // namespace mvlTest
