// Many threads logging at once: every logger sees every message whole, none twice.
#include "mvlCore/system/log/mvlLog.h"
#include "mvlCore/system/log/mvlLogger.h"
#include "mvlLogTestSupport.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int kThreads = 8;
constexpr int kMessagesPerThread = 2000;

/// The message thread t logs at index i: long enough that an interleaved copy would show.
std::string expectedMessage(int t, int i)
{
    return "thread " + std::to_string(t) + " message " + std::to_string(i) + " " +
           std::string(64, static_cast<char>('a' + t));
}

TEST(LogConcurrencyTest, EightThreadsLoggingAtOnceDeliverWholeMessagesToEveryLogger)
{
    mvl::allocateLog();
    const std::string path =
        std::string(testing::TempDir()) + "mvlLogConcurrency" + std::to_string(getpid()) + ".log";
    {
        mvltest::RecordingLogger recorder;
        auto file = std::make_unique<mvl::FileLogger>(path.c_str(), mvl::FileLogger::Overwrite,
                                                      mvl::FileLogger::NoFlush);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back(
                [t]
                {
                    const std::string padding(64, static_cast<char>('a' + t));
                    for (int i = 0; i < kMessagesPerThread; ++i)
                    {
                        MVL_LOG_INFO("thread " << t << " message " << i << " " << padding);
                        MVL_LOG_DEBUG("filtered " << i); // below the verbosity
                    }
                });
        // A host may change verbosity while others log; Legacy is not used by the threads.
        for (int i = 0; i < 1000; ++i)
            mvl::setLogVerbosity(mvl::Log::Legacy, i % 4);
        for (std::thread& thread : threads)
            thread.join();

        std::set<std::string> expected;
        for (int t = 0; t < kThreads; ++t)
            for (int i = 0; i < kMessagesPerThread; ++i)
                expected.insert(expectedMessage(t, i));

        std::set<std::string> received;
        size_t wrong = 0;
        for (const mvltest::LoggedMessage& message : recorder.messages)
        {
            wrong += expected.count(message.message) == 0;
            received.insert(message.message);
        }
        EXPECT_EQ(recorder.messages.size(), expected.size());
        EXPECT_EQ(received.size(), expected.size()); // nothing twice
        EXPECT_EQ(wrong, 0u);

        // The file holds the same messages, each on its own tagged line.
        file.reset(); // closes the file
        std::ifstream in(path);
        std::set<std::string> lines;
        size_t tagged = 0;
        for (std::string line; std::getline(in, line);)
        {
            if (line.rfind("\tINFO: ", 0) == 0)
            {
                ++tagged;
                lines.insert(line.substr(7));
            }
        }
        EXPECT_EQ(tagged, expected.size());
        EXPECT_EQ(lines, expected);
    }
    std::remove(path.c_str());
    mvl::deallocateLog();
}

} // namespace
