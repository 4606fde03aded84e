// Record ring under many producers: every record arrives exactly once, in each producer's order.
#include "mvlCore/system/containers/mvlLogBuffer.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace
{

struct Record
{
    uint32_t producer;
    uint32_t sequence;
    uint64_t check; // derived from the other two, to catch torn copies
};

uint64_t checkOf(uint32_t producer, uint32_t sequence)
{
    return (uint64_t(producer) << 32 | sequence) * 0x9E3779B97F4A7C15ull;
}

TEST(LogBufferConcurrencyTest, EightProducersOneConsumerLoseAndDuplicateNothing)
{
    constexpr uint32_t kProducers = 8;
    constexpr uint32_t kPerProducer = 20000;
    constexpr size_t kCells = 64; // small, so producers often find the ring full

    size_t bytes = mvl::LogBuffer<Record>::getBufferSizeToAllocate(kCells);
    void* cells = std::malloc(bytes);
    mvl::LogBuffer<Record> buffer;
    ASSERT_TRUE(buffer.initialize(cells, bytes, kCells));

    std::atomic<uint32_t> finishedProducers{0};
    std::vector<std::thread> producers;
    for (uint32_t p = 0; p < kProducers; ++p)
        producers.emplace_back(
            [&buffer, &finishedProducers, p]
            {
                for (uint32_t i = 0; i < kPerProducer; ++i)
                    buffer.push(Record{p, i, checkOf(p, i)});
                ++finishedProducers;
            });

    // Each producer's records must come out in the order it pushed them.
    std::vector<uint32_t> nextExpected(kProducers, 0);
    uint64_t received = 0, torn = 0, outOfOrder = 0;
    Record record;
    for (;;)
    {
        // Read before popping: once every producer is done, one empty pop means all is drained.
        bool producersDone = finishedProducers.load() == kProducers;
        if (!buffer.pop(record))
        {
            if (producersDone)
                break;
            std::this_thread::yield();
            continue;
        }
        ++received;
        if (record.producer >= kProducers ||
            record.check != checkOf(record.producer, record.sequence))
        {
            ++torn;
            continue;
        }
        if (record.sequence != nextExpected[record.producer])
            ++outOfOrder;
        nextExpected[record.producer] = record.sequence + 1;
    }
    for (std::thread& producer : producers)
        producer.join();

    EXPECT_EQ(received, uint64_t(kProducers) * kPerProducer);
    EXPECT_EQ(torn, 0u);
    EXPECT_EQ(outOfOrder, 0u);
    for (uint32_t p = 0; p < kProducers; ++p)
        EXPECT_EQ(nextExpected[p], kPerProducer) << "producer " << p;
    EXPECT_FALSE(buffer.pop(record));
    std::free(cells);
}

} // namespace
