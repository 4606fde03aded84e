// The balanced choice of one child of a weighted asset group, shared by computeNextIndex and the
// repartition walk.
#pragma once

#include <cstddef>
#include <vector>

namespace mvl
{
namespace repartition
{

/// computeNextIndex over the first `count` entries of usage and weights: the index whose pick
/// keeps the share of picks closest to the weights (lowest index on ties), whose usage is then
/// incremented; -1 (usage untouched) when count is 0 or the weights do not sum to more than 0.
///
/// The errors are the single-precision sums of the reference loop, bit for bit: for candidate j,
/// error = 0 + t(0) + ... + t(count - 1) in index order, where t(k) = |(float(u[k] + [k = j]) /
/// float(S + 1)) * T - w[k]|, S the integer sum of usage and T the float sum of weights in index
/// order. Each term is computed once per call (not once per candidate) and candidates share the
/// prefix of their sums; four candidates are summed side by side in the lanes of one register,
/// which adds the same terms in the same order as the scalar loop.
///
/// knownTotal, when given, is T already summed by the caller the same way (the repartition sums
/// each group's weights once).
int balancedChoice(int* usage, const float* weights, size_t count,
                   const float* knownTotal = nullptr);

/// The balanced choice of one weighted group whose children's usage counts change only by the
/// group's own picks (every child a mesh that no other choice takes and that excludes nothing):
/// the usage lives here, starts at zero, and each next() is balancedChoice over it, with the
/// same picks. The sum of the usage is the number of picks made, so nothing is summed per call.
/// Groups of up to sixteen children keep usage and weights in padded blocks of four and make
/// their choice without a loop or a data-dependent branch.
class OwnedChoice
{
public:
    /// The group's weights (count > 0 of them) and their sum in index order (> 0).
    OwnedChoice(const float* weights, size_t count, float total);

    /// The next pick. Unchecked: the caller makes fewer than INT32_MAX picks, so no usage and no
    /// sum overflows.
    int next() { return _choose(*this); }

    static constexpr size_t kFew = 16;

private:
    template <int N> static int chooseFew(OwnedChoice& choice);
    static int chooseMany(OwnedChoice& choice);

    alignas(16) int _usage[kFew] = {};
    alignas(16) float _weights[kFew] = {};
    float _total;
    int _picks = 0;
    size_t _count;
    int (*_choose)(OwnedChoice&);
    /// Usage and weights of groups of more than kFew children.
    std::vector<int> _manyUsage;
    std::vector<float> _manyWeights;
};

} // namespace repartition
} // namespace mvl
