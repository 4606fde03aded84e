// Record-buffer throughput against a TBB bounded queue and a locked deque, and the cost of a
// log call below the verbosity against an empty loop.
#include "mvlCore/system/containers/mvlLogBuffer.h"
#include "mvlCore/system/log/mvlLog.h"
#include "mvlCore/system/thread/mvlThreading.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <tbb/concurrent_queue.h>
#include <thread>
#include <vector>

namespace
{

/// A 256-byte record, the size of a memory-tracker capture.
struct Record
{
    uint64_t producer;
    uint64_t sequence;
    uint64_t payload[30];
};
static_assert(sizeof(Record) == 256, "256-byte records");

constexpr size_t kCapacity = 1024;
constexpr uint64_t kRecordsPerIteration = 1 << 18;

// ---- the three queues behind one interface: push blocks (or yields) while full ----

class LogBufferQueue
{
public:
    LogBufferQueue()
    {
        size_t bytes = mvl::LogBuffer<Record>::getBufferSizeToAllocate(kCapacity);
        _cells = std::malloc(bytes);
        _buffer.initialize(_cells, bytes, kCapacity);
    }
    ~LogBufferQueue() { std::free(_cells); }
    void push(const Record& record) { _buffer.push(record); }
    bool tryPop(Record& record) { return _buffer.pop(record); }

private:
    void* _cells;
    mvl::LogBuffer<Record> _buffer;
};

class TbbQueue
{
public:
    TbbQueue() { _queue.set_capacity(kCapacity); }
    void push(const Record& record) { _queue.push(record); }
    bool tryPop(Record& record) { return _queue.try_pop(record); }

private:
    tbb::concurrent_bounded_queue<Record> _queue;
};

class LockedDequeQueue
{
public:
    void push(const Record& record)
    {
        for (;;)
        {
            {
                std::lock_guard<std::mutex> guard(_mutex);
                if (_deque.size() < kCapacity)
                {
                    _deque.push_back(record);
                    return;
                }
            }
            mvl::yieldCurrentThread();
        }
    }
    bool tryPop(Record& record)
    {
        std::lock_guard<std::mutex> guard(_mutex);
        if (_deque.empty())
            return false;
        record = _deque.front();
        _deque.pop_front();
        return true;
    }

private:
    std::mutex _mutex;
    std::deque<Record> _deque;
};

/// producers threads push kRecordsPerIteration records in all; the calling thread pops them.
template <typename Queue> void pushPop(benchmark::State& state)
{
    const uint64_t producers = static_cast<uint64_t>(state.range(0));
    const uint64_t perProducer = kRecordsPerIteration / producers;
    uint64_t checksum = 0;
    for (auto _ : state)
    {
        Queue queue;
        std::vector<std::thread> threads;
        for (uint64_t p = 0; p < producers; ++p)
            threads.emplace_back(
                [&queue, p, perProducer]
                {
                    Record record{};
                    record.producer = p;
                    for (uint64_t i = 0; i < perProducer; ++i)
                    {
                        record.sequence = i;
                        queue.push(record);
                    }
                });
        Record record{};
        for (uint64_t received = 0; received < perProducer * producers;)
        {
            if (queue.tryPop(record))
            {
                checksum += record.sequence;
                ++received;
            }
        }
        for (std::thread& thread : threads)
            thread.join();
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * perProducer * producers));
    state.SetBytesProcessed(
        static_cast<int64_t>(state.iterations() * perProducer * producers * sizeof(Record)));
}

/// Registers the three queues for one producer count after another, so that each row of the
/// comparison is measured back to back under the same machine load.
void registerQueueComparison()
{
    for (int producers : {1, 4, 8})
    {
        benchmark::RegisterBenchmark("LogBuffer", pushPop<LogBufferQueue>)
            ->Arg(producers)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("TbbConcurrentBoundedQueue", pushPop<TbbQueue>)
            ->Arg(producers)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("MutexDeque", pushPop<LockedDequeQueue>)
            ->Arg(producers)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
}

// ---- a log call below the verbosity ----

void BM_EmptyLoop(benchmark::State& state)
{
    int value = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(value);
        ++value;
    }
}

void BM_FilteredOutLogCall(benchmark::State& state)
{
    mvl::allocateLog(); // default verbosity Info: the Debug message below is filtered out
    std::string name = "left arm";
    int value = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(value);
        MVL_LOG_DEBUG("bone " << name << " index " << value << " weight " << value * 0.5);
        ++value;
    }
    mvl::deallocateLog();
}

void BM_FormattedLogCallWithoutLoggers(benchmark::State& state)
{
    mvl::allocateLog(); // an Info message is formatted and handed to no logger
    std::string name = "left arm";
    int value = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(value);
        MVL_LOG_INFO("bone " << name << " index " << value << " weight " << value * 0.5);
        ++value;
    }
    mvl::deallocateLog();
}

BENCHMARK(BM_EmptyLoop);
BENCHMARK(BM_FilteredOutLogCall);
BENCHMARK(BM_FormattedLogCallWithoutLoggers);

} // namespace

int main(int argc, char** argv)
{
    registerQueueComparison();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
