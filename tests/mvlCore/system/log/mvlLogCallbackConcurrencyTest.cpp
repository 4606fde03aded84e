// The host callback changed and removed while other threads log: no message reaches a logger
// being built or destroyed, every delivered text is whole, and a removed callback hears nothing.
#include "mvlCore/system/log/mvlLog.h"
#include "mvlCore/system/log/mvlLogger.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr int kThreads = 8;

/// Counts the texts a callback receives and those that are not a whole tagged message.
struct Sink
{
    std::atomic<int> received{0};
    std::atomic<int> malformed{0};

    static void receive(const char* text, void* userData)
    {
        Sink* sink = static_cast<Sink*>(userData);
        static const char kPrefix[] = "Morvel [INFO] - message ";
        const size_t length = std::strlen(text);
        if (std::strncmp(text, kPrefix, sizeof(kPrefix) - 1) != 0 || length == 0 ||
            text[length - 1] != '\n')
            sink->malformed.fetch_add(1, std::memory_order_relaxed);
        sink->received.fetch_add(1, std::memory_order_relaxed);
    }
};

TEST(LogCallbackConcurrencyTest, CallbackReplacedAndRemovedWhileEightThreadsLog)
{
    mvl::allocateLog();
    std::atomic<bool> stop{false};
    std::atomic<long> logged{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&stop, &logged, t]
            {
                for (int i = 0; !stop.load(std::memory_order_relaxed); ++i)
                {
                    MVL_LOG_INFO("message " << t << " " << i);
                    logged.fetch_add(1, std::memory_order_relaxed);
                }
            });

    Sink first;
    Sink second;
    while (logged.load() < 1000) // the threads are logging before the callback changes
        std::this_thread::yield();
    for (int round = 0; round < 3000; ++round)
    {
        ASSERT_TRUE(mvl::setLogCallback(&Sink::receive, &first));  // creates the logger
        ASSERT_TRUE(mvl::setLogCallback(&Sink::receive, &second)); // replaces the callback
        ASSERT_TRUE(mvl::setLogCallback(nullptr, nullptr));        // destroys the logger
    }
    // Once removal has returned, the callbacks hear nothing more while the threads go on.
    const int firstCount = first.received.load();
    const int secondCount = second.received.load();
    const long loggedBefore = logged.load();
    while (logged.load() < loggedBefore + 20000)
        std::this_thread::yield();
    EXPECT_EQ(first.received.load(), firstCount);
    EXPECT_EQ(second.received.load(), secondCount);

    // Set again, it receives what is logged from now on.
    Sink last;
    ASSERT_TRUE(mvl::setLogCallback(&Sink::receive, &last));
    const long loggedNow = logged.load();
    while (logged.load() < loggedNow + 20000)
        std::this_thread::yield();
    stop.store(true);
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(first.malformed.load() + second.malformed.load() + last.malformed.load(), 0);
    EXPECT_GE(last.received.load(),
              20000 - kThreads); // a call under way when it was set may miss it
    EXPECT_EQ(mvl::getLog()->getLoggerCount(), 1u);
    mvl::deallocateLog(); // frees the logger still set
}

} // namespace
