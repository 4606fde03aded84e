// The balanced choice: the reference loop's single-precision errors, each term computed once.
#include "mvlCore/assetManagement/mvlBalancedChoicePrivate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mvl
{
namespace repartition
{

namespace
{

/// Candidates summed side by side.
constexpr size_t kLanes = 4;
/// Children up to which the scratch arrays live on the stack.
constexpr size_t kStackChildren = 64;

size_t roundUpToLanes(size_t count)
{
    return (count + kLanes - 1) / kLanes * kLanes;
}

/// unpicked[k] = |(float(u[k]) / D) * T - w[k]| and picked[k] the same with u[k] + 1: the two
/// terms child k can contribute to an error. Every operation is the reference loop's, in float.
/// Both outputs have room for count rounded up to a multiple of four; the entries past count
/// are left undefined.
void computeTerms(const int* usage, const float* weights, size_t count, float denominator,
                  float total, float* unpicked, float* picked)
{
    size_t k = 0;
#if defined(__SSE2__)
    // Four children at a time; the lanes round exactly as the scalar instructions do. The last
    // children are copied into a block padded with zeros. Usage values whose successor
    // overflows an int take the scalar path below.
    const __m128 d = _mm_set1_ps(denominator);
    const __m128 t = _mm_set1_ps(total);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128i one = _mm_set1_epi32(1);
    const __m128i intMax = _mm_set1_epi32(INT32_MAX);
    alignas(16) int lastUsage[kLanes] = {0, 0, 0, 0};
    alignas(16) float lastWeights[kLanes] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (; k < count; k += kLanes)
    {
        const int* u4 = usage + k;
        const float* w4 = weights + k;
        if (count - k < kLanes)
        {
            for (size_t i = 0; i < count - k; ++i)
            {
                lastUsage[i] = usage[k + i];
                lastWeights[i] = weights[k + i];
            }
            u4 = lastUsage;
            w4 = lastWeights;
        }
        __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u4));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(u, intMax)) != 0)
            break;
        __m128 w = _mm_loadu_ps(w4);
        __m128 shareUnpicked = _mm_mul_ps(_mm_div_ps(_mm_cvtepi32_ps(u), d), t);
        __m128 sharePicked = _mm_mul_ps(_mm_div_ps(_mm_cvtepi32_ps(_mm_add_epi32(u, one)), d), t);
        _mm_storeu_ps(unpicked + k, _mm_and_ps(_mm_sub_ps(shareUnpicked, w), absMask));
        _mm_storeu_ps(picked + k, _mm_and_ps(_mm_sub_ps(sharePicked, w), absMask));
    }
#endif
    for (; k < count; ++k)
    {
        int64_t u = usage[k];
        unpicked[k] = std::fabs(static_cast<float>(u) / denominator * total - weights[k]);
        picked[k] = std::fabs(static_cast<float>(u + 1) / denominator * total - weights[k]);
    }
}

/// errors[j] = 0 + unpicked[0] + ... + picked[j] + ... + unpicked[count - 1], added in index order.
/// Candidates are summed sixteen at a time, in four registers of four lanes: every sum of the
/// sixteen starts from the running sum of the unpicked terms before them (the common start of
/// their sums), then adds child k's term for each k from the first of the sixteen on: its picked
/// term in the lane of candidate k, its unpicked term in every other lane. The four sums are
/// independent chains. errors has room for count rounded up to four; entries past count are
/// left undefined.
void sumErrors(const float* unpicked, const float* picked, size_t count, float* errors)
{
    float running = 0.0f;
    for (size_t first = 0; first < count; first += 4 * kLanes)
    {
#if defined(__SSE2__)
        const __m128 laneMasks[kLanes] = {
            _mm_castsi128_ps(_mm_setr_epi32(-1, 0, 0, 0)),
            _mm_castsi128_ps(_mm_setr_epi32(0, -1, 0, 0)),
            _mm_castsi128_ps(_mm_setr_epi32(0, 0, -1, 0)),
            _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, -1)),
        };
        __m128 e0 = _mm_set1_ps(running);
        __m128 e1 = e0;
        __m128 e2 = e0;
        __m128 e3 = e0;
        const size_t own = std::min(count, first + 4 * kLanes);
        for (size_t k = first; k < own; ++k)
        {
            const __m128 u = _mm_set1_ps(unpicked[k]);
            const __m128 mask = laneMasks[(k - first) % kLanes];
            const __m128 mine =
                _mm_or_ps(_mm_and_ps(mask, _mm_set1_ps(picked[k])), _mm_andnot_ps(mask, u));
            const size_t block = (k - first) / kLanes;
            e0 = _mm_add_ps(e0, block == 0 ? mine : u);
            e1 = _mm_add_ps(e1, block == 1 ? mine : u);
            e2 = _mm_add_ps(e2, block == 2 ? mine : u);
            e3 = _mm_add_ps(e3, block == 3 ? mine : u);
        }
        for (size_t k = own; k < count; ++k)
        {
            const __m128 u = _mm_set1_ps(unpicked[k]);
            e0 = _mm_add_ps(e0, u);
            e1 = _mm_add_ps(e1, u);
            e2 = _mm_add_ps(e2, u);
            e3 = _mm_add_ps(e3, u);
        }
        const __m128 sums[4] = {e0, e1, e2, e3};
        for (size_t b = 0; b < 4 && first + b * kLanes < count; ++b)
            _mm_storeu_ps(errors + first + b * kLanes, sums[b]);
#else
        const size_t last = std::min(count, first + 4 * kLanes);
        for (size_t j = first; j < last; ++j)
        {
            float error = running;
            for (size_t k = first; k < count; ++k)
                error += k == j ? picked[k] : unpicked[k];
            errors[j] = error;
        }
#endif
        for (size_t k = first; k < count && k < first + 4 * kLanes; ++k)
            running += unpicked[k];
    }
}

/// The index of the lowest error, the first one on ties, as the reference loop's strict
/// comparison from candidate 0 finds it (a NaN first error is never replaced; later NaNs never
/// win). errors has room for count rounded up to four.
size_t lowestError(float* errors, size_t count)
{
#if defined(__SSE2__)
    if (count > 2 * kLanes)
    {
        const size_t padded = roundUpToLanes(count);
        for (size_t j = count; j < padded; ++j)
            errors[j] = HUGE_VALF;
        __m128 lowest = _mm_loadu_ps(errors);
        __m128 unordered = _mm_cmpunord_ps(lowest, lowest);
        for (size_t b = kLanes; b < padded; b += kLanes)
        {
            __m128 block = _mm_loadu_ps(errors + b);
            unordered = _mm_or_ps(unordered, _mm_cmpunord_ps(block, block));
            lowest = _mm_min_ps(lowest, block);
        }
        // Without NaNs the answer is the first error equal to the minimum; with one, the scalar
        // loop below reproduces the comparison order.
        if (_mm_movemask_ps(unordered) == 0)
        {
            lowest = _mm_min_ps(lowest, _mm_shuffle_ps(lowest, lowest, _MM_SHUFFLE(1, 0, 3, 2)));
            lowest = _mm_min_ps(lowest, _mm_shuffle_ps(lowest, lowest, _MM_SHUFFLE(2, 3, 0, 1)));
            for (size_t b = 0; b < padded; b += kLanes)
            {
                int equal = _mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(errors + b), lowest));
                if (equal != 0)
                    return b + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(equal)));
            }
        }
    }
#endif
    size_t best = 0;
    float bestError = errors[0];
    for (size_t j = 1; j < count; ++j)
    {
        if (errors[j] < bestError)
        {
            best = j;
            bestError = errors[j];
        }
    }
    return best;
}

#if defined(__SSE2__)
/// The lane sums of the candidates of few children, kept in registers: lane j of `low` (children
/// 0-3) and `high` (children 4-7) adds, in index order, the unpicked term of every child but j
/// and the picked term of j. Terms past the children are +0, which changes no sum.
template <int K> inline __m128 lane(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(K, K, K, K));
}

template <int K>
inline void addTerm(__m128& own, __m128& other, __m128 unpicked, __m128 picked, __m128 laneMask)
{
    const __m128 u = lane<K>(unpicked);
    own = _mm_add_ps(own,
                     _mm_or_ps(_mm_andnot_ps(laneMask, u), _mm_and_ps(laneMask, lane<K>(picked))));
    other = _mm_add_ps(other, u);
}

/// The balanced choice of 1 to 8 children with every value in registers: the usage and
/// weights are read one by one (no store has to be forwarded into a wide load), the terms of
/// four children come from one division, and each candidate's sum is a chain of adds in a lane.
/// Returns -2 when the general path must decide (a usage of INT_MAX).
int choiceOfFew(int* usage, const float* weights, size_t count, const float* knownTotal)
{
    int u[2 * kLanes];
    float w[2 * kLanes];
    int64_t usageSum = 0;
    float total = 0.0f;
    for (size_t k = 0; k < 2 * kLanes; ++k)
    {
        u[k] = k < count ? usage[k] : 0;
        w[k] = k < count ? weights[k] : 0.0f;
        if (k < count)
        {
            usageSum += u[k];
            total += w[k];
        }
    }
    if (knownTotal != nullptr)
        total = *knownTotal;
    if (!(total > 0.0f))
        return -1;
    const __m128i uLow = _mm_setr_epi32(u[0], u[1], u[2], u[3]);
    const __m128i uHigh = _mm_setr_epi32(u[4], u[5], u[6], u[7]);
    const __m128i intMax = _mm_set1_epi32(INT32_MAX);
    if (_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi32(uLow, intMax), _mm_cmpeq_epi32(uHigh, intMax))) != 0)
        return -2;
    const __m128 d = _mm_set1_ps(static_cast<float>(usageSum + 1));
    const __m128 t = _mm_set1_ps(total);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128i one = _mm_set1_epi32(1);
    const __m128i index = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i n = _mm_set1_epi32(static_cast<int>(count));
    // Lanes of children that exist; the others' terms become +0.
    const __m128 presentLow = _mm_castsi128_ps(_mm_cmplt_epi32(index, n));
    const __m128 presentHigh =
        _mm_castsi128_ps(_mm_cmplt_epi32(_mm_add_epi32(index, _mm_set1_epi32(4)), n));
    auto terms = [&](__m128i uv, const float* wv, __m128 present, __m128& unpicked, __m128& picked)
    {
        const __m128 weight = _mm_setr_ps(wv[0], wv[1], wv[2], wv[3]);
        __m128 shareUnpicked = _mm_mul_ps(_mm_div_ps(_mm_cvtepi32_ps(uv), d), t);
        __m128 sharePicked = _mm_mul_ps(_mm_div_ps(_mm_cvtepi32_ps(_mm_add_epi32(uv, one)), d), t);
        unpicked = _mm_and_ps(_mm_and_ps(_mm_sub_ps(shareUnpicked, weight), absMask), present);
        picked = _mm_and_ps(_mm_and_ps(_mm_sub_ps(sharePicked, weight), absMask), present);
    };
    const __m128 mask0 = _mm_castsi128_ps(_mm_setr_epi32(-1, 0, 0, 0));
    const __m128 mask1 = _mm_castsi128_ps(_mm_setr_epi32(0, -1, 0, 0));
    const __m128 mask2 = _mm_castsi128_ps(_mm_setr_epi32(0, 0, -1, 0));
    const __m128 mask3 = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, -1));
    __m128 unpickedLow, pickedLow, unpickedHigh, pickedHigh;
    terms(uLow, w, presentLow, unpickedLow, pickedLow);
    __m128 low = _mm_setzero_ps();
    __m128 high = _mm_setzero_ps();
    addTerm<0>(low, high, unpickedLow, pickedLow, mask0);
    addTerm<1>(low, high, unpickedLow, pickedLow, mask1);
    addTerm<2>(low, high, unpickedLow, pickedLow, mask2);
    addTerm<3>(low, high, unpickedLow, pickedLow, mask3);
    if (count > kLanes)
    {
        terms(uHigh, w + kLanes, presentHigh, unpickedHigh, pickedHigh);
        addTerm<0>(high, low, unpickedHigh, pickedHigh, mask0);
        addTerm<1>(high, low, unpickedHigh, pickedHigh, mask1);
        addTerm<2>(high, low, unpickedHigh, pickedHigh, mask2);
        addTerm<3>(high, low, unpickedHigh, pickedHigh, mask3);
    }
    alignas(16) float errors[2 * kLanes];
    _mm_store_ps(errors, low);
    _mm_store_ps(errors + kLanes, high);
    size_t best = lowestError(errors, count);
    ++usage[best];
    return static_cast<int>(best);
}
#endif

} // namespace

int balancedChoice(int* usage, const float* weights, size_t count, const float* knownTotal)
{
    if (count == 0)
        return -1;
#if defined(__SSE2__)
    if (count <= 2 * kLanes)
    {
        int choice = choiceOfFew(usage, weights, count, knownTotal);
        if (choice != -2)
            return choice;
    }
#endif
    int64_t usageSum = 0;
    float total = 0.0f;
    for (size_t k = 0; k < count; ++k)
    {
        usageSum += usage[k];
        total += weights[k];
    }
    if (knownTotal != nullptr)
        total = *knownTotal;
    if (!(total > 0.0f))
        return -1;
    const float denominator = static_cast<float>(usageSum + 1);

    // The terms and errors are read four at a time: room for the padding.
    const size_t padded = roundUpToLanes(count);
    alignas(16) float stackScratch[3 * roundUpToLanes(kStackChildren)];
    std::vector<float> heapScratch;
    float* scratch = stackScratch;
    if (count > kStackChildren)
    {
        heapScratch.resize(3 * padded);
        scratch = heapScratch.data();
    }
    float* unpicked = scratch;
    float* picked = scratch + padded;
    float* errors = scratch + 2 * padded;
    computeTerms(usage, weights, count, denominator, total, unpicked, picked);
    sumErrors(unpicked, picked, count, errors);
    size_t best = lowestError(errors, count);
    if (usage[best] < INT32_MAX)
        ++usage[best];
    return static_cast<int>(best);
}

#if defined(__SSE2__)
namespace
{

template <int L> inline __m128 broadcast(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(L, L, L, L));
}

/// +0 in the lanes below Count (which may be below 0 or above 4), +inf in the others.
template <int Count> inline __m128 infinityFrom()
{
    const float inf = HUGE_VALF;
    return _mm_setr_ps(Count > 0 ? 0.0f : inf, Count > 1 ? 0.0f : inf, Count > 2 ? 0.0f : inf,
                       Count > 3 ? 0.0f : inf);
}

/// The terms of candidate L's own child (lane L: picked, the others: unpicked) from the pairs
/// (unpicked, picked) of the block's children: `first` = (u0, p0, u1, p1), `second` = (u2, p2,
/// u3, p3).
template <int L> inline __m128 ownChildTerms(__m128 first, __m128 second)
{
    if constexpr (L == 0)
        return _mm_shuffle_ps(first, first, _MM_SHUFFLE(0, 0, 0, 1));
    else if constexpr (L == 1)
        return _mm_shuffle_ps(first, first, _MM_SHUFFLE(2, 2, 3, 2));
    else if constexpr (L == 2)
        return _mm_shuffle_ps(second, second, _MM_SHUFFLE(0, 1, 0, 0));
    else
        return _mm_shuffle_ps(second, second, _MM_SHUFFLE(3, 2, 2, 2));
}

/// The terms of one block of up to four children: each child's unpicked term (lane k: child k),
/// and the pairs from which ownChildTerms draws.
struct BlockTerms
{
    __m128 unpicked;
    __m128 first;
    __m128 second;
};

/// The block's terms as computeTerms gives them: unpicked = |(float(u) / d) * t - w| and picked
/// the same with u + 1. A block of one or two children computes both terms of both in one
/// register, (u0, u1, u0 + 1, u1 + 1), with its weights stored as (w0, w1, w0, w1).
template <int Children>
inline BlockTerms blockTerms(__m128i usage, const float* weights, __m128 d, __m128 t)
{
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128i one = _mm_set1_epi32(1);
    const __m128 w = _mm_load_ps(weights);
    if constexpr (Children <= 2)
    {
        const __m128i both = _mm_unpacklo_epi64(usage, _mm_add_epi32(usage, one));
        const __m128 share = _mm_mul_ps(_mm_div_ps(_mm_cvtepi32_ps(both), d), t);
        const __m128 terms = _mm_and_ps(_mm_sub_ps(share, w), absMask);
        return BlockTerms{terms, _mm_shuffle_ps(terms, terms, _MM_SHUFFLE(3, 1, 2, 0)), terms};
    }
    else
    {
        const __m128 shareUnpicked = _mm_mul_ps(_mm_div_ps(_mm_cvtepi32_ps(usage), d), t);
        const __m128 sharePicked =
            _mm_mul_ps(_mm_div_ps(_mm_cvtepi32_ps(_mm_add_epi32(usage, one)), d), t);
        const __m128 unpicked = _mm_and_ps(_mm_sub_ps(shareUnpicked, w), absMask);
        const __m128 picked = _mm_and_ps(_mm_sub_ps(sharePicked, w), absMask);
        return BlockTerms{unpicked, _mm_unpacklo_ps(unpicked, picked),
                          _mm_unpackhi_ps(unpicked, picked)};
    }
}

/// Calls f(std::integral_constant<int, R>()) for R = 0 .. Count - 1, unrolled.
template <typename F, int... R> inline void unrolled(F&& f, std::integer_sequence<int, R...>)
{
    (f(std::integral_constant<int, R>()), ...);
}
template <int Count, typename F> inline void forEachBlock(F&& f)
{
    unrolled(f, std::make_integer_sequence<int, Count>());
}

/// Adds child K's term, then those of the children after it up to N, to the errors of the
/// candidates: lane j of errors[r] is candidate 4r + j. A candidate takes child K's picked term
/// when K is the candidate itself, its unpicked term otherwise. The first term starts the sums:
/// 0 + x is x for every term (none is negative).
template <int K, int N> struct AddTerms
{
    template <int Blocks>
    static inline void add(__m128 (&errors)[Blocks], const BlockTerms (&blocks)[Blocks])
    {
        constexpr int kBlock = K / 4;
        constexpr int kLane = K % 4;
        const __m128 unpicked = broadcast<kLane>(blocks[kBlock].unpicked);
        const __m128 own = ownChildTerms<kLane>(blocks[kBlock].first, blocks[kBlock].second);
        forEachBlock<Blocks>(
            [&](auto block)
            {
                constexpr int kR = decltype(block)::value;
                const __m128 term = kR == kBlock ? own : unpicked;
                if constexpr (K == 0)
                    errors[kR] = term;
                else
                    errors[kR] = _mm_add_ps(errors[kR], term);
            });
        AddTerms<K + 1, N>::add(errors, blocks);
    }
};

template <int N> struct AddTerms<N, N>
{
    template <int Blocks> static inline void add(__m128 (&)[Blocks], const BlockTerms (&)[Blocks])
    {
    }
};

} // namespace

template <int N> int OwnedChoice::chooseFew(OwnedChoice& choice)
{
    static_assert(N >= 1 && N <= int(kFew), "a few children");
    constexpr int kBlocks = (N + 3) / 4;
    // The usage sum is the number of picks made.
    const __m128 d = _mm_set1_ps(static_cast<float>(choice._picks + 1));
    const __m128 t = _mm_set1_ps(choice._total);
    __m128i usage[kBlocks];
    BlockTerms blocks[kBlocks];
    forEachBlock<kBlocks>(
        [&](auto block)
        {
            constexpr int kR = decltype(block)::value;
            usage[kR] = _mm_load_si128(reinterpret_cast<const __m128i*>(choice._usage + 4 * kR));
            blocks[kR] =
                blockTerms<std::min(N - 4 * kR, 4)>(usage[kR], choice._weights + 4 * kR, d, t);
        });
    __m128 errors[kBlocks];
    AddTerms<0, N>::add(errors, blocks);
    // Lanes past the children are no candidates: +inf, which never comes before a real one
    // (max keeps a NaN of its second operand, which sends the choice to the scalar search).
    __m128 unordered = _mm_setzero_ps();
    __m128 lowest = _mm_setzero_ps();
    forEachBlock<kBlocks>(
        [&](auto block)
        {
            constexpr int kR = decltype(block)::value;
            errors[kR] = _mm_max_ps(infinityFrom<N - 4 * kR>(), errors[kR]);
            if constexpr (kR % 2 == 1)
                unordered = _mm_or_ps(unordered, _mm_cmpunord_ps(errors[kR - 1], errors[kR]));
            else if constexpr (kR == kBlocks - 1)
                unordered = _mm_or_ps(unordered, _mm_cmpunord_ps(errors[kR], errors[kR]));
            lowest = kR == 0 ? errors[0] : _mm_min_ps(lowest, errors[kR]);
        });
    int best = 0;
    if (__builtin_expect(_mm_movemask_ps(unordered) == 0, 1))
    {
        // Without NaNs the first error equal to the minimum is the one the reference keeps.
        lowest = _mm_min_ps(lowest, _mm_shuffle_ps(lowest, lowest, _MM_SHUFFLE(1, 0, 3, 2)));
        lowest = _mm_min_ps(lowest, _mm_shuffle_ps(lowest, lowest, _MM_SHUFFLE(2, 3, 0, 1)));
        int equal = 0;
        forEachBlock<kBlocks>(
            [&](auto block)
            {
                constexpr int kR = decltype(block)::value;
                equal |= _mm_movemask_ps(_mm_cmpeq_ps(errors[kR], lowest)) << (4 * kR);
            });
        best = __builtin_ctz(static_cast<unsigned>(equal));
    }
    else
    {
        alignas(16) float sums[kFew];
        forEachBlock<kBlocks>([&](auto block)
                              { _mm_store_ps(sums + 4 * block.value, errors[block.value]); });
        best = static_cast<int>(lowestError(sums, size_t(N)));
    }
    // The winner's usage is counted in the registers and stored whole, so that the next call's
    // wide loads are forwarded from these stores.
    const __m128i winner = _mm_set1_epi32(best);
    forEachBlock<kBlocks>(
        [&](auto block)
        {
            constexpr int kR = decltype(block)::value;
            const __m128i lanes = _mm_setr_epi32(4 * kR, 4 * kR + 1, 4 * kR + 2, 4 * kR + 3);
            usage[kR] = _mm_sub_epi32(usage[kR], _mm_cmpeq_epi32(lanes, winner));
            _mm_store_si128(reinterpret_cast<__m128i*>(choice._usage + 4 * kR), usage[kR]);
        });
    ++choice._picks;
    return best;
}
#else
template <int N> int OwnedChoice::chooseFew(OwnedChoice& choice)
{
    ++choice._picks;
    return balancedChoice(choice._usage, choice._weights, size_t(N), &choice._total);
}
#endif

int OwnedChoice::chooseMany(OwnedChoice& choice)
{
    return balancedChoice(choice._manyUsage.data(), choice._manyWeights.data(), choice._count,
                          &choice._total);
}

OwnedChoice::OwnedChoice(const float* weights, size_t count, float total)
    : _total(total), _count(count)
{
    if (count > kFew)
    {
        _manyUsage.assign(count, 0);
        _manyWeights.assign(weights, weights + count);
        _choose = &chooseMany;
        return;
    }
    for (size_t k = 0; k < count; ++k)
        _weights[k] = weights[k];
    // A block of one or two children holds its weights twice (see blockTerms).
    const size_t lastBlock = (count - 1) / 4 * 4;
    if (count - lastBlock <= 2)
    {
        _weights[lastBlock + 2] = _weights[lastBlock];
        _weights[lastBlock + 3] = _weights[lastBlock + 1];
    }
    static int (*const kChoosers[kFew])(OwnedChoice&) = {
        &chooseFew<1>,  &chooseFew<2>,  &chooseFew<3>,  &chooseFew<4>,
        &chooseFew<5>,  &chooseFew<6>,  &chooseFew<7>,  &chooseFew<8>,
        &chooseFew<9>,  &chooseFew<10>, &chooseFew<11>, &chooseFew<12>,
        &chooseFew<13>, &chooseFew<14>, &chooseFew<15>, &chooseFew<16>};
    _choose = kChoosers[count - 1];
}

} // namespace repartition
} // namespace mvl
