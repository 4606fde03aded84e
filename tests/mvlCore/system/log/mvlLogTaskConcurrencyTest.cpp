// The logging thread draining record buffers that eight threads fill: nothing lost, nothing twice.
#include "mvlCore/system/containers/mvlLogBuffer.h"
#include "mvlCore/system/log/mvlLogTask.h"
#include "mvlCore/system/log/mvlLoggerBase.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace
{

constexpr uint32_t kProducers = 8;
constexpr uint32_t kPerProducer = 10000;

struct Record
{
    uint32_t producer;
    uint32_t sequence;
};

/// Drains one ring and counts how often each (producer, sequence) arrived. Everything but
/// hasLogToFlush runs on the logging thread only.
class CountingLogger : public mvl::LoggerBase
{
public:
    explicit CountingLogger(size_t cells) : seen(size_t(kProducers) * kPerProducer, 0)
    {
        size_t bytes = mvl::LogBuffer<Record>::getBufferSizeToAllocate(cells);
        _cells = std::malloc(bytes);
        buffer.initialize(_cells, bytes, cells);
    }
    ~CountingLogger() override { std::free(_cells); }

    void start() override { ++starts; }
    void stop() override { ++stops; }
    void flush() override
    {
        Record record;
        while (buffer.pop(record))
        {
            if (record.producer < kProducers && record.sequence < kPerProducer)
                ++seen[size_t(record.producer) * kPerProducer + record.sequence];
            else
                ++invalid;
        }
    }
    bool hasLogToFlush() const override { return !buffer.isEmpty(); }
    bool registerConditionToNotifyOnLog(mvl::ConditionVar* condition) override
    {
        return buffer.registerConditionToNotifyOnLog(condition);
    }

    mvl::LogBuffer<Record> buffer;
    std::vector<uint8_t> seen;
    int starts = 0, stops = 0, invalid = 0;

private:
    void* _cells;
};

class LogTaskConcurrencyTest : public testing::TestWithParam<unsigned int>
{
};

TEST_P(LogTaskConcurrencyTest, EveryRecordOfEightProducersIsWrittenOnce)
{
    // Two loggers with small rings, so producers also meet full buffers.
    CountingLogger even(32), odd(64);
    mvl::LogTask task;
    ASSERT_TRUE(task.initialize(GetParam()));
    ASSERT_TRUE(task.addLogger(&even));
    ASSERT_TRUE(task.addLogger(&odd));
    mvl::threaddef_t thread;
    ASSERT_TRUE(mvl::startTask(thread, &task));

    std::vector<std::thread> producers;
    for (uint32_t p = 0; p < kProducers; ++p)
        producers.emplace_back(
            [&, p]
            {
                CountingLogger& target = p % 2 == 0 ? even : odd;
                for (uint32_t i = 0; i < kPerProducer; ++i)
                    target.buffer.push(Record{p, i});
            });
    for (std::thread& producer : producers)
        producer.join();
    // Records still in the rings are written by the last flush before the task returns.
    ASSERT_TRUE(mvl::stopTask(thread, &task));
    EXPECT_FALSE(task.isRunningTask());

    for (CountingLogger* logger : {&even, &odd})
    {
        EXPECT_EQ(logger->starts, 1);
        EXPECT_EQ(logger->stops, 1);
        EXPECT_EQ(logger->invalid, 0);
    }
    size_t missing = 0, duplicated = 0, misrouted = 0;
    for (uint32_t p = 0; p < kProducers; ++p)
    {
        const CountingLogger& target = p % 2 == 0 ? even : odd;
        const CountingLogger& other = p % 2 == 0 ? odd : even;
        for (uint32_t i = 0; i < kPerProducer; ++i)
        {
            size_t index = size_t(p) * kPerProducer + i;
            missing += target.seen[index] == 0;
            duplicated += target.seen[index] > 1;
            misrouted += other.seen[index] != 0;
        }
    }
    EXPECT_EQ(missing, 0u);
    EXPECT_EQ(duplicated, 0u);
    EXPECT_EQ(misrouted, 0u);
}

// Period 0: the thread waits on the condition the buffers notify; period 1: it sleeps 1 ms.
INSTANTIATE_TEST_SUITE_P(WakeUp, LogTaskConcurrencyTest, testing::Values(0u, 1u),
                         [](const testing::TestParamInfo<unsigned int>& param)
                         { return param.param == 0 ? "OnRecord" : "SleepPeriod"; });

} // namespace
