// The balanced choice of one child of a weighted asset group, shared by computeNextIndex and the
// repartition walk.
#pragma once

#include <cstddef>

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

} // namespace repartition
} // namespace mvl
