// The balanced choice: the stated pick sequences, the cases without a choice, and the same picks
// as the reference loop on random weights, awkward values and long runs.
#include "mvlCore/assetManagement/mvlAssetRepartition.h"
#include "mvlRepartitionReference.h"

#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

namespace
{

using mvl::PODArray;

// Copies the values in order with push_back; an empty vector gives an empty array.
PODArray<int> usageOf(std::vector<int> values)
{
    PODArray<int> result;
    for (int value : values)
        result.push_back(value);
    return result;
}

PODArray<float> weightsOf(std::vector<float> values)
{
    PODArray<float> result;
    for (float value : values)
        result.push_back(value);
    return result;
}

// Every call shares the one usage array, which starts at zero for each child, so each pick sees
// the counts that earlier picks incremented. The result is the sequence of returned indices.
std::vector<int> picks(std::vector<float> weights, size_t count)
{
    PODArray<int> usage = usageOf(std::vector<int>(weights.size(), 0));
    PODArray<float> w = weightsOf(weights);
    std::vector<int> result;
    for (size_t i = 0; i < count; ++i)
        result.push_back(mvl::computeNextIndex(usage, w));
    return result;
}

TEST(ComputeNextIndexTest, SuccessivePicksFollowTheWeights)
{
    // Trace for weights {1,3}: usage {0,0} gives errors 6 for child 0 and 2 for child 1, so 1 is
    // picked. Usage {0,1} then gives a tie at 2, so 0 is picked. After four picks the counts are
    // 1:3, the same as the weights.
    EXPECT_EQ(picks({1, 3}, 10), (std::vector<int>{1, 0, 1, 1, 1, 1, 0, 1, 1, 1}));
    EXPECT_EQ(picks({1, 2, 1}, 8), (std::vector<int>{1, 0, 2, 1, 1, 0, 2, 1}));
    // Equal weights alternate and start at index 0, because ties go to the lower index.
    EXPECT_EQ(picks({1, 1}, 6), (std::vector<int>{0, 1, 0, 1, 0, 1}));
}

TEST(ComputeNextIndexTest, SinglePicksFromGivenUsage)
{
    struct Case
    {
        std::vector<int> usage;
        std::vector<float> weights;
        int expected;
        std::vector<int> usageAfter;
    };
    // Expected -1 cases leave usage unchanged. They cover an empty array, a weight total of zero
    // ({0,0}, and {-1,1}, which sums to 0) and a NaN total.
    const Case cases[] = {
        {{0, 0}, {1, 3}, 1, {0, 1}},
        {{0, 1}, {1, 3}, 0, {1, 1}}, // both errors are 2: the lower index wins
        {{0, 2}, {1, 3}, 0, {1, 2}},
        {{1, 1}, {1, 3}, 1, {1, 2}},
        {{}, {1, 3}, -1, {}},
        {{0, 0}, {}, -1, {0, 0}},
        {{0, 0}, {0, 0}, -1, {0, 0}},
        {{4, 2}, {-1, 1}, -1, {4, 2}},
        {{0, 0}, {std::nanf(""), 1}, -1, {0, 0}},
        // Only the entries present in both arrays take part.
        {{0, 0, 0}, {1, 3}, 1, {0, 1, 0}},
        {{0}, {1, 3}, 0, {1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "usage size " << c.usage.size() << ", weights "
                                          << c.weights.size() << ", expected " << c.expected);
        PODArray<int> usage = usageOf(c.usage);
        // Usage is passed by reference. The second check confirms that only the picked entry grew
        // by one, and nothing changed on -1.
        EXPECT_EQ(mvl::computeNextIndex(usage, weightsOf(c.weights)), c.expected);
        EXPECT_EQ(std::vector<int>(usage.begin(), usage.end()), c.usageAfter);
    }
}

// Compares the library against the reference loop from the same usage; both update their own
// copy, and the copies must stay equal.
void expectSamePick(PODArray<int>& usage, const PODArray<float>& weights)
{
    // A separate copy lets the reference increment its own counts without touching the array under
    // test.
    PODArray<int> referenceUsage = usage;
    int expected = mvlReference::computeNextIndex(referenceUsage, weights);
    // ASSERT returns from this helper only, so a calling loop keeps going after a failure.
    ASSERT_EQ(mvl::computeNextIndex(usage, weights), expected);
    // The whole arrays must match, so long runs carry identical counts into the next pick.
    ASSERT_TRUE(usage == referenceUsage);
}

TEST(ComputeNextIndexTest, SamePicksAsTheReferenceOnRandomWeightsAndUsage)
{
    // A fixed seed keeps every trial reproducible.
    std::mt19937 random(1234);
    for (int trial = 0; trial < 20000; ++trial)
    {
        size_t count = 1 + random() % 70;
        PODArray<float> weights;
        PODArray<int> usage;
        // Small integer weights give many exact ties; wide floats give rounding differences.
        bool integral = random() % 2 == 0;
        for (size_t k = 0; k < count; ++k)
        {
            // The non-integral branch scales a fraction in [0,1) by 2^-20 up to 2^19, which gives
            // magnitudes from about 1e-6 up to about 5e5. It can also give exactly zero.
            if (integral)
                weights.push_back(static_cast<float>(random() % 4));
            else
                weights.push_back(std::ldexp(static_cast<float>(random() % 100000) / 100000.0f,
                                             static_cast<int>(random() % 40) - 20));
            // Every third trial draws usage from 0 to 2, so many children share counts and errors
            // tie. The other trials use counts up to 99999.
            usage.push_back(static_cast<int>(random() % (trial % 3 == 0 ? 3 : 100000)));
        }
        SCOPED_TRACE(::testing::Message() << "trial " << trial << ", " << count << " children");
        expectSamePick(usage, weights);
    }
}

TEST(ComputeNextIndexTest, SamePicksAsTheReferenceOverLongRuns)
{
    std::mt19937 random(99);
    const size_t sizes[] = {2, 3, 5, 7, 8, 13, 50, 64, 65, 130};
    for (size_t count : sizes)
    {
        SCOPED_TRACE(::testing::Message() << count << " children");
        PODArray<float> weights;
        for (size_t k = 0; k < count; ++k)
            weights.push_back(static_cast<float>(random() % 1000) / 7.0f);
        PODArray<int> usage = usageOf(std::vector<int>(count, 0));
        // Usage accumulates over 20000 picks, so any drift between the two implementations would
        // show.
        for (int pick = 0; pick < 20000; ++pick)
            expectSamePick(usage, weights);
    }
}

TEST(ComputeNextIndexTest, SamePicksAsTheReferenceOnAwkwardValues)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The sets cover overflowing sums, infinities, NaN, the smallest normal and subnormal floats,
    // negatives, and sets where all weights but one are zero.
    const std::vector<std::vector<float>> weightSets = {
        {FLT_MAX, FLT_MAX},       {FLT_MAX, 1, 1, 1, 1},    {inf, 1},
        {1, inf, 2, 3, 4},        {nan, 5, 1, 1},           {1, 1, nan, 1, 1, 1},
        {FLT_MIN, FLT_MIN},       {1e-45f, 0, 0, 1e-45f},   {-3, 5, -1, 2, 0},
        {1e30f, 1e-30f, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 1},
    };
    // Each usage set has 8 entries, which is as many as the longest weight set. 16777216 is 2^24,
    // so 16777217 and 33554431 cannot be stored exactly as floats.
    const std::vector<int> usageSets[] = {
        {0, 0, 0, 0, 0, 0, 0, 0},
        {7, 0, 3, 1, 9, 2, 5, 4},
        {-5, 3, 0, 2, -1, 6, 1, 1},
        {2147483639, 0, 1, 2, 3, 4, 5, 6}, // reaches INT_MAX: no pick runs past it
        {16777217, 16777216, 33554431, 1, 0, 0, 0, 1},
    };
    for (const std::vector<float>& w : weightSets)
        for (const std::vector<int>& u : usageSets)
        {
            SCOPED_TRACE(::testing::Message() << w.size() << " weights, first usage " << u[0]);
            PODArray<float> weights = weightsOf(w);
            // Only the first w.size() counts are used, so both arrays have the same length.
            PODArray<int> usage = usageOf(std::vector<int>(u.begin(), u.begin() + w.size()));
            for (int pick = 0; pick < 8; ++pick)
                expectSamePick(usage, weights);
        }
}

} // namespace
