// Range algorithms on random-access iterators: mvlQuickSort and mvlBinarySearch.
#pragma once

#include <iterator>
#include <utility>

namespace mvl
{

/// Sorts [first, last) ascending by operator< (not stable). Partition: the first element is the
/// pivot, every element strictly less than it is moved to the front part, and the pivot goes
/// after that part. Recursion is on the smaller side, so the stack depth stays below log2(n)
/// whatever the input; an ascending run is recognised and left as it is.
template <typename It> void mvlQuickSort(It first, It last)
{
    using std::swap;
    while (last - first > 1)
    {
        // A non-decreasing range is already what partitioning would leave it as.
        It probe = first;
        while (probe + 1 != last && !(*(probe + 1) < *probe))
            ++probe;
        if (probe + 1 == last)
            return;

        It frontEnd = first; // last element of the front part (the pivot while it is empty)
        for (It it = first + 1; it != last; ++it)
        {
            if (*it < *first)
            {
                ++frontEnd;
                swap(*frontEnd, *it);
            }
        }
        swap(*first, *frontEnd);
        It pivot = frontEnd;
        if (pivot - first < last - (pivot + 1))
        {
            mvlQuickSort(first, pivot);
            first = pivot + 1;
        }
        else
        {
            mvlQuickSort(pivot + 1, last);
            last = pivot;
        }
    }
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
