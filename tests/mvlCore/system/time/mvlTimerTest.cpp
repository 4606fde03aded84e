// Timer and Statistics.
#include "mvlCore/system/time/mvlTimer.h"

#include "mvlCore/system/time/mvlStatistics.h"

#include <cmath>
#include <csignal>
#include <gtest/gtest.h>
#include <time.h>
#include <vector>

namespace
{

void sleepMilliseconds(long milliseconds)
{
    // The whole value goes into the nanosecond field, so callers pass fewer than 1000
    // milliseconds; 20 becomes {0, 20000000}.
    timespec duration{0, milliseconds * 1000000L};
    // If a signal interrupts the sleep, nanosleep writes the time still left back into duration,
    // so the loop sleeps only the remainder instead of starting over.
    while (nanosleep(&duration, &duration) != 0)
    {
    }
}

TEST(TimerTest, MeasuresInItsUnitOnlyWhileStarted)
{
    mvl::Timer milliseconds(1000);
    mvl::Timer seconds(1);
    EXPECT_FALSE(milliseconds.isStarted());
    EXPECT_EQ(milliseconds.getTime(), 0.0);
    EXPECT_EQ(milliseconds.stop(), 0.0);

    milliseconds.start();
    seconds.start();
    EXPECT_TRUE(milliseconds.isStarted());
    sleepMilliseconds(20);
    // The seconds timer is stopped first, so the milliseconds timer runs at least as long; that
    // lets the third check compare the two units without a tolerance.
    double inSeconds = seconds.stop();
    double inMilliseconds = milliseconds.stop();
    // A sleep lasts at least what was asked; the units differ by the factor between them.
    EXPECT_GE(inMilliseconds, 20.0);
    EXPECT_GE(inSeconds, 0.020);
    EXPECT_GE(inMilliseconds, inSeconds * 1000.0);
    EXPECT_FALSE(milliseconds.isStarted());
    // A stopped timer reads zero, both from a second stop and from getTime.
    EXPECT_EQ(milliseconds.stop(), 0.0);
    EXPECT_EQ(milliseconds.getTime(), 0.0);
}

TEST(TimerTest, UnitsOutsideTheClockResolutionAreFatal)
{
    // Both constructions must end the process through a trap signal whose report names the check
    // on unitsPerSecond.
    EXPECT_EXIT(mvl::Timer(0), testing::KilledBySignal(SIGTRAP), "unitsPerSecond > 0");
    EXPECT_EXIT(mvl::Timer(2000000000u), testing::KilledBySignal(SIGTRAP), "unitsPerSecond");
}

TEST(StatisticsTest, SummariesOfValueSets)
{
    struct Case
    {
        const char* name;
        std::vector<float> values;
        float min, max, mean, variance, deviation;
    };
    // Variance is the population variance: the four values lie 1.5, 0.5, 0.5 and 1.5 from the mean
    // 2.5, their squares sum to 5, and 5 / 4 gives 1.25, not 5 / 3.
    const Case cases[] = {
        {"empty", {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {"single", {-3.0f}, -3.0f, -3.0f, -3.0f, 0.0f, 0.0f},
        {"four", {4.0f, 1.0f, 3.0f, 2.0f}, 1.0f, 4.0f, 2.5f, 1.25f, std::sqrt(1.25f)},
        // Sum of squares / 5 - mean^2 rounds to a negative number for these equal values.
        {"equal values", {0.7f, 0.7f, 0.7f, 0.7f, 0.7f}, 0.7f, 0.7f, 0.7f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        mvl::Statistics statistics;
        for (float value : c.values)
            statistics.addValue(value);
        EXPECT_EQ(statistics.getCount(), c.values.size());
        EXPECT_FLOAT_EQ(statistics.getMin(), c.min);
        EXPECT_FLOAT_EQ(statistics.getMax(), c.max);
        EXPECT_FLOAT_EQ(statistics.getArithmeticMean(), c.mean);
        EXPECT_FLOAT_EQ(statistics.getVariance(), c.variance);
        // This holds whatever the table says, so rounding in any case must never show up as a
        // negative variance.
        EXPECT_GE(statistics.getVariance(), 0.0f);
        EXPECT_FLOAT_EQ(statistics.getStandardDeviation(), c.deviation);
    }
}

} // namespace
