// mvlQuickSort and mvlBinarySearch against the standard algorithms.
#include "mvlCore/system/containers/mvlAlgorithm.h"

#include "mvlCore/system/containers/mvlArray.h"

#include <algorithm>
#include <cmath>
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

/// An int whose comparisons are counted, to bound the work of a sort without timing it.
struct CountedKey
{
    int value;
    static long comparisons;
    bool operator<(const CountedKey& other) const
    {
        ++comparisons;
        return value < other.value;
    }
};
long CountedKey::comparisons = 0;

TEST(QuickSortTest, ComparisonsStayWithinNLogNOnAdverseInputs)
{
    // The inputs that made a first-element pivot quadratic, and others that trouble pivot
    // choices: every one must sort in a small multiple of n log2 n comparisons.
    constexpr int n = 20000;
    struct Case
    {
        const char* name;
        std::vector<int> values;
    };
    std::vector<int> descending(n), nearlySorted(n), organPipe(n), sawTooth(n), equal(n, 7);
    for (int i = 0; i < n; ++i)
    {
        descending[i] = n - i;
        nearlySorted[i] = i + 1;
        organPipe[i] = i < n / 2 ? i : n - i;
        sawTooth[i] = i % 16;
    }
    nearlySorted.back() = 0; // sorted, with one element appended
    std::vector<int> ascending(n);
    for (int i = 0; i < n; ++i)
        ascending[i] = i;
    const Case cases[] = {
        {"ascending", ascending},
        {"descending", descending},
        {"nearly sorted", nearlySorted},
        {"organ pipe", organPipe},
        {"saw tooth", sawTooth},
        {"all equal", equal},
        {"random", randomValues(n, 1 << 30, 3)},
    };
    const double bound = 3.0 * n * std::log2(static_cast<double>(n));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<CountedKey> keys;
        for (int v : c.values)
            keys.push_back(CountedKey{v});
        CountedKey::comparisons = 0;
        mvl::mvlQuickSort(keys.begin(), keys.end());
        EXPECT_LE(CountedKey::comparisons, bound);
        std::vector<int> expected = c.values;
        std::sort(expected.begin(), expected.end());
        std::vector<int> sorted;
        for (const CountedKey& key : keys)
            sorted.push_back(key.value);
        EXPECT_EQ(sorted, expected);
    }
}

/// McIlroy's adversary for quicksort: elements whose values are fixed only as comparisons need
/// them, always so that the element just compared with the current pivot candidate comes out
/// small. It drives any pivot choice to the worst split, so only the fallback to heap sort keeps
/// the sort in n log n.
class Adversary
{
public:
    explicit Adversary(int count) : _values(static_cast<size_t>(count), count), _gas(count) {}

    struct Element
    {
        Adversary* adversary;
        int index;
        bool operator<(const Element& other) const
        {
            return adversary->compare(index, other.index) < 0;
        }
    };

    int compare(int x, int y)
    {
        ++comparisons;
        if (_values[x] == _gas && _values[y] == _gas)
            freeze(x == _candidate ? x : y);
        if (_values[x] == _gas)
            _candidate = x;
        else if (_values[y] == _gas)
            _candidate = y;
        return _values[x] - _values[y];
    }
    int valueOf(int index) const { return _values[index]; }

    long comparisons = 0;

private:
    void freeze(int index) { _values[index] = _solid++; }

    std::vector<int> _values;
    int _gas;
    int _solid = 0;
    int _candidate = 0;
};

TEST(QuickSortTest, AnAdversaryThatSpoilsEveryPivotStillCostsNLogN)
{
    constexpr int n = 20000;
    Adversary adversary(n);
    std::vector<Adversary::Element> elements;
    for (int i = 0; i < n; ++i)
        elements.push_back({&adversary, i});
    mvl::mvlQuickSort(elements.begin(), elements.end());
    EXPECT_LE(adversary.comparisons, 5.0 * n * std::log2(static_cast<double>(n)));
    for (int i = 1; i < n; ++i)
        ASSERT_LE(adversary.valueOf(elements[i - 1].index), adversary.valueOf(elements[i].index));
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
