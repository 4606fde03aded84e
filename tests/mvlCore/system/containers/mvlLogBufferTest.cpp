// Record ring: sizing rule, order across laps, empty and full behaviour, misuse.
#include "mvlCore/system/containers/mvlLogBuffer.h"

#include "mvlCore/system/thread/mvlScopedLock.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

namespace
{

struct Record
{
    uint64_t value;
    char text[24];
};
using Buffer = mvl::LogBuffer<Record>;

/// A buffer over a cell array of its own.
class OwnedBuffer
{
public:
    // Asks the buffer for the byte size of count cells, allocates exactly that, and passes the
    // same size back to initialize, which asserts that the two agree. For a count that is not a
    // power of two the size is 0, and initialize's bufferSize > 0 assertion would fire.
    explicit OwnedBuffer(size_t count)
    {
        size_t bytes = Buffer::getBufferSizeToAllocate(count);
        _cells = std::malloc(bytes);
        EXPECT_TRUE(buffer.initialize(_cells, bytes, count));
    }
    // The test allocated the cell memory, so the test frees it here.
    ~OwnedBuffer() { std::free(_cells); }
    Buffer buffer;

private:
    void* _cells;
};

// Value-initialising zeroes the unused tail of text, so string comparisons after a pop are exact.
// The text follows from the value: 7 gives "record 7". snprintf truncates anything longer than 23
// characters.
Record makeRecord(uint64_t value)
{
    Record record{};
    record.value = value;
    snprintf(record.text, sizeof(record.text), "record %llu", (unsigned long long)value);
    return record;
}

// Only powers of two from 2 up to 2^31 give count times the cell size. The counts 3, 1000,
// 0xFFFFFFFE and 2^32 give 0. Count 1 is left out because it asserts, as the death test shows.
TEST(LogBufferTest, BufferSizeOnlyForPowersOfTwoUpTo32Bits)
{
    // The cell size includes the sequence number that sits ahead of the record.
    const size_t cell = sizeof(Buffer::Cell);
    struct Case
    {
        size_t count;
        size_t bytes;
    } cases[] = {
        {2, 2 * cell},       {3, 0},
        {4, 4 * cell},       {1000, 0},
        {1024, 1024 * cell}, {size_t(1) << 31, (size_t(1) << 31) * cell},
        {0xFFFFFFFEu, 0},    {size_t(1) << 32, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(Buffer::getBufferSizeToAllocate(c.count), c.bytes);
    }
    // The record sits 8-byte aligned behind the sequence number.
    EXPECT_EQ(offsetof(Buffer::Cell, record), 8u);
}

// With 4 cells and fills cycling 1, 2, 3, 4, 400 rounds move 1000 records. That is 250 laps, with
// the write position starting at every cell.
TEST(LogBufferTest, KeepsOrderAcrossManyLaps)
{
    OwnedBuffer owned(4);
    Buffer& buffer = owned.buffer;
    Record out;
    EXPECT_TRUE(buffer.isEmpty());
    EXPECT_FALSE(buffer.pop(out));
    uint64_t next = 0;
    // Fill levels of 1 to 4 records, over hundreds of laps of the 4 cells.
    for (uint64_t round = 0; round < 400; ++round)
    {
        // Example: rounds 0 to 4 push 1+2+3+4+1 = 11 records. Round 5 then pushes records 11 and
        // 12, into cells 3 and 0, so it wraps mid-fill.
        uint64_t fill = round % 4 + 1;
        for (uint64_t i = 0; i < fill; ++i)
            buffer.push(makeRecord(next + i));
        EXPECT_FALSE(buffer.isEmpty());
        for (uint64_t i = 0; i < fill; ++i)
        {
            // ASSERT stops at the first out-of-order record instead of reporting every later one.
            ASSERT_TRUE(buffer.pop(out));
            ASSERT_EQ(out.value, next + i);
            ASSERT_STREQ(out.text, makeRecord(next + i).text);
        }
        next += fill;
        EXPECT_TRUE(buffer.isEmpty());
        EXPECT_FALSE(buffer.pop(out));
    }
}

TEST(LogBufferTest, FullBufferHoldsTheProducerUntilACellIsFreed)
{
    OwnedBuffer owned(2);
    Buffer& buffer = owned.buffer;
    buffer.push(makeRecord(1));
    buffer.push(makeRecord(2));

    // The flag is atomic because the producer thread writes it while the main thread reads it.
    std::atomic<bool> pushed{false};
    std::thread producer(
        [&]
        {
            buffer.push(makeRecord(3));
            pushed = true;
        });
    // The third record has no cell: it must neither overwrite the first nor be accepted.
    for (int i = 0; i < 200 && !pushed; ++i)
        std::this_thread::yield();
    // This shows only that the push did not finish within 200 yields of the main thread.
    EXPECT_FALSE(pushed);

    Record out;
    // Popping the oldest record frees a cell, and that lets the blocked push finish. The join
    // below waits for it.
    ASSERT_TRUE(buffer.pop(out));
    EXPECT_EQ(out.value, 1u);
    producer.join();
    EXPECT_TRUE(pushed);
    ASSERT_TRUE(buffer.pop(out));
    EXPECT_EQ(out.value, 2u);
    ASSERT_TRUE(buffer.pop(out));
    EXPECT_EQ(out.value, 3u);
    EXPECT_FALSE(buffer.pop(out));
}

TEST(LogBufferTest, PushNotifiesTheRegisteredCondition)
{
    OwnedBuffer owned(8);
    mvl::ConditionVar condition;
    mvl::Mutex mutex;
    EXPECT_TRUE(owned.buffer.registerConditionToNotifyOnLog(&condition));

    std::atomic<bool> waiting{false};
    std::thread consumer(
        [&]
        {
            mvl::conditionlockdef_t condlock;
            mvl::createConditionLock(condlock, mutex.getDefinition());
            // The flag is set only after the condition lock is made. So the main thread's lock
            // below waits until waitFor lets go of the mutex.
            waiting = true;
            Record out;
            // Only the push's notification ends a wait early; a time-out fails the test.
            while (!owned.buffer.pop(out))
                ASSERT_EQ(condition.waitFor(condlock, 60000), 0);
            mvl::destroyConditionLock(condlock);
            EXPECT_EQ(out.value, 42u);
        });
    while (!waiting)
        std::this_thread::yield();
    {
        // Once the mutex is free again the consumer is inside wait().
        mvl::ScopedLock<mvl::Mutex> handOver(mutex);
    }
    // The push comes only after the consumer is waiting. The consumer's loop retries pop, so an
    // early wake just leads to another wait.
    owned.buffer.push(makeRecord(42));
    consumer.join();
}

using LogBufferDeathTest = testing::Test;

// Each EXPECT_EXIT runs its statement in a child process. It expects a SIGTRAP and stderr text
// matching the regex, which is why parentheses are escaped.
TEST_F(LogBufferDeathTest, MisuseIsFatal)
{
    // A count of 1 asserts instead of returning 0 like the other sizes that are not allowed.
    EXPECT_EXIT(Buffer::getBufferSizeToAllocate(1), testing::KilledBySignal(SIGTRAP),
                "Morvel assert failed: elementCountMax >= 2");
    EXPECT_EXIT(
        {
            Buffer buffer;
            buffer.initialize(nullptr, 64, 2);
        },
        testing::KilledBySignal(SIGTRAP), "Morvel assert failed: buffer != NULL");
    // 4096 bytes differs from the size four cells need, so the size check fails.
    EXPECT_EXIT(
        {
            Buffer buffer;
            char cells[4096];
            buffer.initialize(cells, sizeof(cells), 4);
        },
        testing::KilledBySignal(SIGTRAP),
        "bufferSize > 0 && bufferSize == getBufferSizeToAllocate\\(countMax\\)");
    // The second registration asserts because one condition is already held.
    EXPECT_EXIT(
        {
            Buffer buffer;
            mvl::ConditionVar condition;
            buffer.registerConditionToNotifyOnLog(&condition);
            buffer.registerConditionToNotifyOnLog(&condition);
        },
        testing::KilledBySignal(SIGTRAP), "Morvel assert failed: _conditionToNotify == NULL");
    EXPECT_EXIT(
        {
            Buffer buffer;
            buffer.registerConditionToNotifyOnLog(nullptr);
        },
        testing::KilledBySignal(SIGTRAP), "Morvel assert failed: conditionToNotify != NULL");
}

} // namespace
