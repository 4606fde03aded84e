// SmartPointer counts under concurrent copies and releases: nothing leaked, nothing freed twice.
#include "mvlCore/system/containers/mvlSmartPointer.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace
{

using mvl::SmartPointer;

// Atomic because whichever thread drops the last reference runs the destructor.
std::atomic<int> g_deletions{0};

class Shared : public mvl::ReferenceCounter
{
public:
    ~Shared() override { g_deletions.fetch_add(1); }
    int payload = 42;
};

constexpr int kThreads = 8;
constexpr int kObjects = 64;

// Each of 8 threads makes 200 rounds of copies of all 64 objects. The rotating index (i + t +
// round) makes threads copy the same objects at different moments. Each round's copies are
// released when its vector goes out of scope.
TEST(SmartPointerConcurrencyTest, CopiesOnManyThreadsBalanceOut)
{
    g_deletions = 0;
    std::vector<SmartPointer<Shared>> objects;
    for (int i = 0; i < kObjects; ++i)
        objects.emplace_back(new Shared);

    std::vector<std::thread> threads;
    std::atomic<long> seen{0};
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < 200; ++round)
                {
                    std::vector<SmartPointer<Shared>> copies;
                    for (int i = 0; i < kObjects; ++i)
                        copies.push_back(objects[(i + t + round) % kObjects]);
                    for (const auto& copy : copies)
                        seen += copy->payload == 42;
                }
            });
    }
    for (auto& thread : threads)
        thread.join();

    // 8 × 200 × 64 = 102400 reads, each of which must see the payload intact.
    EXPECT_EQ(seen.load(), long(kThreads) * 200 * kObjects);
    EXPECT_EQ(g_deletions.load(), 0);
    for (const auto& object : objects)
        EXPECT_EQ(object->getReferenceCount(), 1);
    objects.clear();
    EXPECT_EQ(g_deletions.load(), kObjects);
}

TEST(SmartPointerConcurrencyTest, WhicheverThreadReleasesLastDeletesOnce)
{
    g_deletions = 0;
    for (int trial = 0; trial < 200; ++trial)
    {
        SmartPointer<Shared> object(new Shared);
        std::vector<std::thread> threads;
        std::atomic<bool> go{false};
        for (int t = 0; t < 4; ++t)
        {
            threads.emplace_back(
                [copy = object, &go]() mutable
                {
                    while (!go.load())
                        std::this_thread::yield();
                    SmartPointer<Shared> another = copy;
                    copy.reset(); // one of these, or the main thread, is the last owner
                });
        }
        object.reset();
        go = true;
        for (auto& thread : threads)
            thread.join();
    }
    // Exactly one deletion per trial, whichever owner came last.
    EXPECT_EQ(g_deletions.load(), 200);
}

} // namespace
