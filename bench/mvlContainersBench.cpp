// PODArray and Array against std::vector (appends and copy assignment), MvlMap against std::map.
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/containers/mvlMap.h"
#include "mvlCore/system/utils/mvlString.h"

#include <benchmark/benchmark.h>
#include <map>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace
{

// A new array is built in each iteration, so the timing includes every reallocation from empty up
// to count elements.
template <typename A> void pushBack(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        A array;
        for (int i = 0; i < count; ++i)
            array.push_back(i);
        // Passing the data pointer keeps the appends from being optimised away.
        benchmark::DoNotOptimize(array.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// Appends copies of one string: the element copy and the growth of arrays of objects.
template <typename A, typename S> void pushBackCopies(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    // The string is built once outside the loop, so only the copies made by push_back and by
    // growth are timed.
    const S name("left_upper_arm_twist");
    for (auto _ : state)
    {
        A array;
        for (int i = 0; i < count; ++i)
            array.push_back(name);
        benchmark::DoNotOptimize(array.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// ---- copy assignment ----

// Array's copy assignment before it learnt to copy a source that lives inside one of its
// elements, written with the public operations: it reads the source while assigning over and
// destroying the elements. Kept as the baseline of the assignment benchmarks.
template <typename T> void assignAsBefore(mvl::Array<T>& target, const mvl::Array<T>& source)
{
    // Self-assignment returns early; without this check, the clear below could empty the source
    // when it is also the target.
    if (&target == &source)
        return;
    // When the target is too small, it is emptied before the capacity grows, so no old elements
    // are carried over; common then becomes 0 and every element is appended. For example, a target
    // of 3 elements with room for 4, given 10, is cleared, sized to 10, and receives 10
    // push_backs.
    if (target.capacity() < source.size())
    {
        target.clear();
        target.set_capacity(source.size());
    }
    const size_t common = target.size() < source.size() ? target.size() : source.size();
    for (size_t i = 0; i < common; ++i)
        target[i] = source[i];
    for (size_t i = common; i < source.size(); ++i)
        target.push_back(source[i]);
    // This trims the tail when the source is shorter. For example, a target of 8 given 5 has 5
    // elements assigned, and the other 3 are destroyed here; otherwise the sizes already match.
    target.resize(source.size());
}

// Both policies give one call shape, so copyAssign times the operator and the older routine
// through the same loop.
struct AssignOperator
{
    template <typename A> static void assign(A& target, const A& source) { target = source; }
};
struct AssignAsBefore
{
    template <typename A> static void assign(A& target, const A& source)
    {
        assignAsBefore(target, source);
    }
};

// Numbers take the index itself, and strings take bone_i, so a string element holds a real payload
// to copy.
template <typename S> S elementFor(int i)
{
    if constexpr (std::is_arithmetic<S>::value)
        return static_cast<S>(i);
    else
        return S(("bone_" + std::to_string(i)).c_str());
}

// The common path: a target that has the room, its elements assigned in place (argument 1), or
// an empty target that takes a new block each time (argument 0).
template <typename A, typename How> void copyAssign(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const bool inPlace = state.range(1) != 0;
    A source;
    for (int i = 0; i < count; ++i)
        source.push_back(elementFor<typename A::value_type>(i));
    A target;
    // This first assignment, outside the loop, gives the target its full size, so in-place
    // iterations never allocate.
    How::assign(target, source);
    for (auto _ : state)
    {
        // Replacing the target with an empty array frees its block inside the timed loop, so each
        // assignment has to allocate a new one.
        if (!inPlace)
            target = A();
        How::assign(target, source);
        benchmark::DoNotOptimize(target.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// Keys are multiples of 7 in an order drawn with a fixed seed, so every map and run sees the same
// sequence; for example, a count of 3 gives 0, 7 and 14, shuffled.
std::vector<int> shuffledKeys(int count)
{
    std::vector<int> keys(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        keys[static_cast<size_t>(i)] = i * 7;
    std::shuffle(keys.begin(), keys.end(), std::mt19937(12345));
    return keys;
}

// Map adapters: the same loop body for both maps.
template <typename M> bool contains(const M& map, const typename M::key_type& key)
{
    return map.find(key) != map.end();
}

template <typename M> void mapInsert(benchmark::State& state)
{
    const std::vector<int> keys = shuffledKeys(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        // A fresh map each iteration, with distinct keys, means every operator[] inserts a new
        // node.
        M map;
        for (int key : keys)
            map[key] = key;
        benchmark::DoNotOptimize(&map);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

template <typename M> void mapFind(benchmark::State& state)
{
    const std::vector<int> keys = shuffledKeys(static_cast<int>(state.range(0)));
    M map;
    for (int key : keys)
        map[key] = key;
    std::vector<int> probes = shuffledKeys(static_cast<int>(state.range(0)));
    for (int& probe : probes)
        probe += (probe % 2); // half present, half absent
    for (auto _ : state)
    {
        int found = 0;
        for (int probe : probes)
            found += contains(map, probe);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(probes.size()));
}

template <typename M, typename S> void stringMapInsertFind(benchmark::State& state)
{
    const std::vector<int> order = shuffledKeys(static_cast<int>(state.range(0)));
    std::vector<S> keys;
    // Keys are built outside the loop, so string construction is not timed; the items count
    // doubles because each key is both inserted and looked up.
    for (int i : order)
        keys.emplace_back(("bone_" + std::to_string(i)).c_str());
    for (auto _ : state)
    {
        M map;
        for (const S& key : keys)
            map[key] = 1;
        int found = 0;
        for (const S& key : keys)
            found += contains(map, key);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()) * 2);
}

BENCHMARK_TEMPLATE(pushBack, mvl::PODArray<int>)->Arg(16)->Arg(1000)->Arg(100000);
BENCHMARK_TEMPLATE(pushBack, std::vector<int>)->Arg(16)->Arg(1000)->Arg(100000);
BENCHMARK_TEMPLATE(pushBack, mvl::Array<int>)->Arg(16)->Arg(1000)->Arg(100000);
BENCHMARK_TEMPLATE(pushBackCopies, mvl::Array<mvl::MvlString>, mvl::MvlString)->Arg(16)->Arg(1000);
BENCHMARK_TEMPLATE(pushBackCopies, std::vector<std::string>, std::string)->Arg(16)->Arg(1000);
// The arguments are the element count and whether the target keeps its block (1) or starts empty
// (0).
BENCHMARK_TEMPLATE(copyAssign, mvl::Array<int>, AssignOperator)->Args({1000, 1})->Args({1000, 0});
BENCHMARK_TEMPLATE(copyAssign, mvl::Array<int>, AssignAsBefore)->Args({1000, 1})->Args({1000, 0});
BENCHMARK_TEMPLATE(copyAssign, std::vector<int>, AssignOperator)->Args({1000, 1})->Args({1000, 0});
BENCHMARK_TEMPLATE(copyAssign, mvl::Array<mvl::MvlString>, AssignOperator)
    ->Args({100, 1})
    ->Args({100, 0});
BENCHMARK_TEMPLATE(copyAssign, mvl::Array<mvl::MvlString>, AssignAsBefore)
    ->Args({100, 1})
    ->Args({100, 0});
BENCHMARK_TEMPLATE(copyAssign, std::vector<std::string>, AssignOperator)
    ->Args({100, 1})
    ->Args({100, 0});
BENCHMARK_TEMPLATE(mapInsert, mvl::MvlMap<int, int>)->Arg(100)->Arg(10000);
BENCHMARK_TEMPLATE(mapInsert, std::map<int, int>)->Arg(100)->Arg(10000);
BENCHMARK_TEMPLATE(mapFind, mvl::MvlMap<int, int>)->Arg(100)->Arg(10000);
BENCHMARK_TEMPLATE(mapFind, std::map<int, int>)->Arg(100)->Arg(10000);
BENCHMARK_TEMPLATE(stringMapInsertFind, mvl::MvlMap<mvl::MvlString, int>, mvl::MvlString)
    ->Arg(1000);
BENCHMARK_TEMPLATE(stringMapInsertFind, std::map<std::string, int>, std::string)->Arg(1000);

} // namespace

BENCHMARK_MAIN();
