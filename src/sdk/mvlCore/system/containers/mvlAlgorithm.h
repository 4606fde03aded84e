// Range algorithms on random-access iterators: mvlQuickSort and mvlBinarySearch.
#pragma once

#include <cstddef>
#include <iterator>
#include <utility>

namespace mvl
{

namespace sortDetail
{

// Ranges of at most this many elements are finished by insertion.
constexpr std::ptrdiff_t kInsertionSortSize = 16;

template <typename It> void insertionSort(It first, It last)
{
    if (last - first < 2)
        return;
    for (It i = first + 1; i != last; ++i)
    {
        if (!(*i < *(i - 1)))
            continue;
        // Shift the larger elements up by one and drop the element into the gap.
        typename std::iterator_traits<It>::value_type moving = std::move(*i);
        It gap = i;
        do
        {
            *gap = std::move(*(gap - 1));
            --gap;
        } while (gap != first && moving < *(gap - 1));
        *gap = std::move(moving);
    }
}

// Restores the max-heap order of [first, first + count) below position `root`.
template <typename It> void siftDown(It first, std::ptrdiff_t root, std::ptrdiff_t count)
{
    using std::swap;
    for (;;)
    {
        std::ptrdiff_t child = 2 * root + 1;
        if (child >= count)
            return;
        if (child + 1 < count && *(first + child) < *(first + child + 1))
            ++child;
        if (!(*(first + root) < *(first + child)))
            return;
        swap(*(first + root), *(first + child));
        root = child;
    }
}

template <typename It> void heapSort(It first, It last)
{
    using std::swap;
    const std::ptrdiff_t count = last - first;
    for (std::ptrdiff_t root = count / 2; root-- > 0;)
        siftDown(first, root, count);
    for (std::ptrdiff_t end = count - 1; end > 0; --end)
    {
        swap(*first, *(first + end));
        siftDown(first, 0, end);
    }
}

// Ranges longer than this take their pivot from nine samples instead of three.
constexpr std::ptrdiff_t kNintherSize = 128;

// The position of the median of *a, *b and *c.
template <typename It> It medianOfThree(It a, It b, It c)
{
    if (*a < *b)
        return *b < *c ? b : (*a < *c ? c : a);
    return *a < *c ? a : (*b < *c ? c : b);
}

// Moves the pivot to *first: the median of the second, middle and last elements, or, for a long
// range, the median of the medians of three groups of three spread over it (which stays near
// the middle for sorted runs with a few elements out of place). The first element is left out:
// after a partition it is often an extreme of its range. Elements not less and not greater than
// the pivot remain in [first + 1, last).
template <typename It> void choosePivot(It first, It last)
{
    using std::swap;
    const It second = first + 1;
    const std::ptrdiff_t count = last - second;
    const It middle = second + count / 2;
    It pivot;
    if (count > kNintherSize)
    {
        const std::ptrdiff_t step = count / 8;
        pivot = medianOfThree(medianOfThree(second, second + step, second + 2 * step),
                              medianOfThree(middle - step, middle, middle + step),
                              medianOfThree(last - 1 - 2 * step, last - 1 - step, last - 1));
    }
    else
    {
        pivot = medianOfThree(second, middle, last - 1);
    }
    swap(*first, *pivot);
}

// Partitions [first, last) around *pivot (which lies before first): elements not greater than
// the pivot end before the returned position, elements not less than it from there on. Neither
// scan needs a bound: the range holds an element not less and one not greater than the pivot.
template <typename It> It partitionAround(It first, It last, It pivot)
{
    using std::swap;
    for (;;)
    {
        while (*first < *pivot)
            ++first;
        --last;
        while (*pivot < *last)
            --last;
        if (!(first < last))
            return first;
        swap(*first, *last);
        ++first;
    }
}

template <typename It> void introSort(It first, It last, int depthLimit)
{
    while (last - first > kInsertionSortSize)
    {
        if (depthLimit == 0)
        {
            heapSort(first, last);
            return;
        }
        --depthLimit;
        choosePivot(first, last);
        const It cut = partitionAround(first + 1, last, first);
        // Recursion on the smaller side keeps the stack below log2(n) frames.
        if (cut - first < last - cut)
        {
            introSort(first, cut, depthLimit);
            first = cut;
        }
        else
        {
            introSort(cut, last, depthLimit);
            last = cut;
        }
    }
    insertionSort(first, last);
}

} // namespace sortDetail

/// Sorts [first, last) ascending by operator< (not stable: equal elements may end in any
/// order). Introspective sort: partitions around a median of three (of nine samples for more
/// than 128 elements), switches to heap sort for a range that has needed more than 2 log2(n)
/// partitions, and finishes ranges of up to 16 elements by insertion. O(n log n) comparisons
/// whatever the input (descending, nearly sorted, organ-pipe and all-equal ranges take about
/// n log2(n)); the recursion depth stays below log2(n).
template <typename It> void mvlQuickSort(It first, It last)
{
    const std::ptrdiff_t count = last - first;
    if (count < 2)
        return;
    int depthLimit = 0;
    for (std::ptrdiff_t n = count; n > 1; n >>= 1)
        depthLimit += 2;
    sortDetail::introSort(first, last, depthLimit);
}

/// Position of an element equal to value (neither is less than the other) in the ascending range
/// [first, last), or last when there is none or the range is empty.
template <typename It, typename T> It mvlBinarySearch(It first, It last, const T& value)
{
    using Difference = typename std::iterator_traits<It>::difference_type;
    Difference lo = 0;
    Difference hi = (last - first) - 1;
    while (lo <= hi)
    {
        Difference mid = (lo + hi) >> 1;
        It element = first + mid;
        if (*element < value)
            lo = mid + 1;
        else if (value < *element)
            hi = mid - 1;
        else
            return element;
    }
    return last;
}

} // namespace mvl
