// mvlQuickSort and mvlBinarySearch against the standard algorithms.
#include "mvlCore/system/containers/mvlAlgorithm.h"

#include "mvlCore/system/containers/mvlArray.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <pthread.h>
#include <random>
#include <vector>

namespace
{

std::vector<int> randomValues(size_t count, int range, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<int> values(count);
    for (int& v : values)
        v = static_cast<int>(random() % static_cast<unsigned>(range));
    return values;
}

TEST(QuickSortTest, SortsEveryShapeOfInput)
{
    struct Case
    {
        const char* name;
        std::vector<int> values;
    };
    std::vector<int> ascending(300), descending(300), sawTooth(300);
    for (int i = 0; i < 300; ++i)
    {
        ascending[i] = i;
        descending[i] = 300 - i;
        sawTooth[i] = i % 7;
    }
    const Case cases[] = {
        {"empty", {}},
        {"one", {5}},
        {"two reversed", {2, 1}},
        {"all equal", std::vector<int>(50, 3)},
        {"ascending", ascending},
        {"descending", descending},
        {"saw tooth", sawTooth},
        {"random with duplicates", randomValues(2000, 100, 1)},
        {"random", randomValues(2000, 1 << 30, 2)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        mvl::PODArray<int> array;
        for (int v : c.values)
            array.push_back(v);
        std::vector<int> expected = c.values;
        std::sort(expected.begin(), expected.end());
        mvl::mvlQuickSort(array.begin(), array.end());
        EXPECT_EQ(std::vector<int>(array.begin(), array.end()), expected);
    }
}

void* sortDescendingRun(void* result)
{
    std::vector<int> values(6000);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<int>(values.size() - i);
    mvl::mvlQuickSort(values.begin(), values.end());
    *static_cast<bool*>(result) = std::is_sorted(values.begin(), values.end());
    return nullptr;
}

TEST(QuickSortTest, DescendingInputFitsASmallStack)
{
    // Recursing on the larger side would need thousands of frames here.
    bool sorted = false;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 64 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, sortDescendingRun, &sorted), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_TRUE(sorted);
}

TEST(BinarySearchTest, FindsEqualElementOrReturnsLast)
{
    std::vector<int> empty;
    EXPECT_EQ(mvl::mvlBinarySearch(empty.begin(), empty.end(), 3), empty.end());

    std::vector<int> values = {1, 3, 3, 5, 8, 13, 21};
    for (int probe = 0; probe <= 22; ++probe)
    {
        SCOPED_TRACE(probe);
        auto found = mvl::mvlBinarySearch(values.begin(), values.end(), probe);
        if (std::binary_search(values.begin(), values.end(), probe))
        {
            ASSERT_NE(found, values.end());
            EXPECT_EQ(*found, probe);
        }
        else
        {
            EXPECT_EQ(found, values.end());
        }
    }
    // The first probe is the middle element, found without further steps.
    EXPECT_EQ(mvl::mvlBinarySearch(values.begin(), values.end(), 5) - values.begin(), 3);
}

} // namespace
