// Reference forms of the repartition, written as plainly as the algorithm reads: the balanced
// choice as a loop over candidates that recomputes every share, and (below) the walk over an
// entity's groups with linear searches. Tests compare the library against them; benchmarks use
// them as the baseline.
#pragma once

#include "mvlCore/system/containers/mvlArray.h"

#include <cmath>
#include <cstdint>

namespace mvlReference
{

/// The balanced choice, literally: every candidate's error recomputes every share.
inline int computeNextIndex(mvl::PODArray<int>& usage, const mvl::PODArray<float>& weights)
{
    // The function returns -1 before touching usage.
    if (usage.empty() || weights.empty())
        return -1;
    // Only the first `count` entries take part. Entries past the shorter array are never read or
    // incremented.
    const size_t count = usage.size() < weights.size() ? usage.size() : weights.size();
    // The sum is 64-bit because counts near INT_MAX would overflow an int sum.
    int64_t usageSum = 0;
    float total = 0.0f;
    for (size_t k = 0; k < count; ++k)
    {
        usageSum += usage[k];
        total += weights[k];
    }
    // The test is written as a negation so that a zero, negative or NaN total all return -1, since
    // any comparison with NaN is false.
    if (!(total > 0.0f))
        return -1;
    // The denominator is the number of picks after this one, converted to float. Large sums round
    // here.
    const float denominator = static_cast<float>(usageSum + 1);
    int best = -1;
    float bestError = 0.0f;
    // For each candidate j, the loop assumes j gets the next pick. It recomputes every child's
    // share of the total weight and sums the absolute differences from the weights. For example,
    // usage {0,1} with weights {1,3} gives denominator 2 and total 4. Candidate 0 gives shares
    // 2,2, so the error is 2. Candidate 1 gives 0,4, so the error is also 2.
    for (size_t j = 0; j < count; ++j)
    {
        float error = 0.0f;
        for (size_t k = 0; k < count; ++k)
        {
            // The 64-bit sum keeps a count of INT_MAX plus one from overflowing before the
            // conversion.
            float share = static_cast<float>(int64_t(usage[k]) + (k == j ? 1 : 0)) / denominator;
            // The code divides first and scales by total second. Float rounding depends on this
            // order, and the picks are compared exactly.
            share = share * total;
            error += std::fabs(share - weights[k]);
        }
        // The strict less-than keeps the lowest index on ties. A NaN error wins only as the first
        // candidate, and once bestError is NaN no later candidate can replace it.
        if (best < 0 || error < bestError)
        {
            best = static_cast<int>(j);
            bestError = error;
        }
    }
    // count is at least 1 here, so best is always a valid index. The caller's array keeps the new
    // count for the next call.
    ++usage[static_cast<size_t>(best)];
    return best;
}

} // namespace mvlReference

#include "mvlCore/assetManagement/mvlAssetAssociations.h"
#include "mvlCore/assetManagement/mvlAssetGroup.h"
#include "mvlCore/assetManagement/mvlRenderingType.h"

#include <algorithm>
#include <map>
#include <vector>

namespace mvlReference
{

using Lists = std::vector<std::vector<int>>;
using NextIndex = int (*)(mvl::PODArray<int>&, const mvl::PODArray<float>&);

/// The repartition for one character and rendering type, as the algorithm reads: a queue and
/// an exclusion list per entity searched linearly, the weights computed at every choice. Units
/// whose index is outside the character's arrays contribute nothing (they are counted as unused
/// and ignored when chosen); only children that have a weight take part in a choice.
template <typename Character>
Lists repartition(size_t entityCount, const Character& c, int renderingTypeIdx,
                  const std::vector<mvl::AssetOverride>& overrides, NextIndex choose)
{
    const auto& groups = c._allAssetGroups;
    const auto& meshes = c._meshAssets;
    // These checks reject -1 and any index past the end of the character's arrays.
    auto validGroup = [&](int g) { return g >= 0 && size_t(g) < groups.size(); };
    auto validMesh = [&](int m) { return m >= 0 && size_t(m) < meshes.size(); };
    // The counters are shared by all entities, so each entity balances against the picks made by
    // the entities before it.
    std::vector<int> groupUse(groups.size(), 0), meshUse(meshes.size(), 0);
    Lists out(entityCount);
    for (size_t i = 0; i < entityCount; ++i)
    {
        // Each entity starts from the main groups. Main groups are not counted in groupUse,
        // because only take increments the counters.
        std::vector<int> queue(c._mainAssetGroups.begin(), c._mainAssetGroups.end());
        // Exclusions accumulate per entity from every group and mesh that entity takes.
        std::vector<mvl::AssetUnit> excluded;
        std::vector<int>& result = out[i];
        // A field equal to -1 is never compared, so units are matched only on the index they
        // actually carry.
        auto isExcluded = [&](const mvl::AssetUnit& u)
        {
            for (const mvl::AssetUnit& x : excluded)
                if ((u._assetGroupIdx != -1 && x._assetGroupIdx == u._assetGroupIdx) ||
                    (u._meshAssetIdx != -1 && x._meshAssetIdx == u._meshAssetIdx))
                    return true;
            return false;
        };
        // A group is queued and counted at most once per entity, and a mesh is added at most once.
        // Each one adds its own exclusions. Invalid indices are ignored.
        auto take = [&](const mvl::AssetUnit& u)
        {
            if (u.isGroup())
            {
                if (!validGroup(u._assetGroupIdx) ||
                    std::find(queue.begin(), queue.end(), u._assetGroupIdx) != queue.end())
                    return;
                queue.push_back(u._assetGroupIdx);
                ++groupUse[size_t(u._assetGroupIdx)];
                for (const mvl::AssetUnit& x : groups[size_t(u._assetGroupIdx)]._excludedAssets)
                    excluded.push_back(x);
            }
            else if (u.isMesh())
            {
                if (!validMesh(u._meshAssetIdx) ||
                    std::find(result.begin(), result.end(), u._meshAssetIdx) != result.end())
                    return;
                result.push_back(u._meshAssetIdx);
                ++meshUse[size_t(u._meshAssetIdx)];
                for (const mvl::AssetUnit& x : meshes[size_t(u._meshAssetIdx)]._excludedAssets)
                    excluded.push_back(x);
            }
        };
        // The loop uses an index because take pushes to the queue during the loop. Growth is seen
        // in order, and an iterator would be invalidated.
        for (size_t p = 0; p < queue.size(); ++p)
        {
            int g = queue[p];
            if (!validGroup(g))
                continue;
            // A group excluded after it was queued is skipped when the loop reaches it. Only its
            // group index is checked.
            bool skip = false;
            for (const mvl::AssetUnit& x : excluded)
                skip = skip || x._assetGroupIdx == g;
            if (skip)
                continue;
            const auto& group = groups[size_t(g)];
            // A group with weights picks one child. A group without weights takes every child that
            // is not excluded.
            if (!group._weights.empty())
            {
                mvl::PODArray<float> weights;
                mvl::computeWeights(weights, groups, c._renderingTypes, g, renderingTypeIdx);
                // The weights are truncated to the smaller of the two counts, so a chosen index
                // always names a child.
                size_t count = std::min(weights.size(), group._children.size());
                weights.resize(count);
                mvl::PODArray<int> usage;
                for (size_t l = 0; l < count; ++l)
                {
                    const mvl::AssetUnit& child = group._children[l];
                    // An excluded child keeps its position with weight 0, so index n still maps to
                    // the right child.
                    if (!excluded.empty() && isExcluded(child))
                        weights[l] = 0.0f;
                    int use = 0;
                    if (child.isGroup() && validGroup(child._assetGroupIdx))
                        use = groupUse[size_t(child._assetGroupIdx)];
                    else if (child.isMesh() && validMesh(child._meshAssetIdx))
                        use = meshUse[size_t(child._meshAssetIdx)];
                    usage.push_back(use);
                }
                // When choose returns -1, for example because every weight is zero, nothing is
                // taken from this group.
                int n = choose(usage, weights);
                if (n >= 0)
                    take(group._children[size_t(n)]);
            }
            else
            {
                for (const mvl::AssetUnit& child : group._children)
                    if (excluded.empty() || !isExcluded(child))
                        take(child);
            }
        }
    }
    // Overrides run after all entities are done, in list order. A copy reads its source's list as
    // earlier overrides left it. Out-of-range indices are skipped.
    for (const mvl::AssetOverride& o : overrides)
    {
        if (o._entityIdx < 0 || size_t(o._entityIdx) >= entityCount)
            continue;
        if (o._sourceEntityIdx >= 0)
        {
            if (size_t(o._sourceEntityIdx) >= entityCount)
                continue;
            out[size_t(o._entityIdx)] = out[size_t(o._sourceEntityIdx)];
        }
        else
        {
            out[size_t(o._entityIdx)].assign(o._meshAssets.begin(), o._meshAssets.end());
        }
    }
    return out;
}

/// The repartition of a crowd: entries sorted to their character, grouped by rendering type,
/// overrides turned into ranks within each group, each group balanced on its own.
template <typename Character>
Lists repartition(const mvl::AssetAssociations& assoc,
                  const std::vector<const Character*>& characters,
                  const std::vector<mvl::AssetOverride>& overrides, NextIndex choose)
{
    const auto& infos = assoc._entityRenderInfo;
    Lists out(infos.size());
    // For each character, a map from rendering type to positions in infos. The map visits
    // rendering types in ascending order, with -1 first.
    std::vector<std::map<int, std::vector<size_t>>> byCharacter(characters.size());
    for (size_t j = 0; j < infos.size(); ++j)
    {
        const mvl::RenderInfo& info = infos[j];
        int c = info._characterIdx;
        // Skipped entries keep an empty list in out.
        if (info._entityId < 0 || c < 0 || size_t(c) >= characters.size() ||
            characters[size_t(c)] == nullptr)
            continue;
        int rt = info._renderingTypeIdx;
        // An unknown rendering type is grouped under -1.
        if (rt < 0 || size_t(rt) >= characters[size_t(c)]->_renderingTypes.size())
            rt = -1;
        byCharacter[size_t(c)][rt].push_back(j);
    }
    for (size_t c = 0; c < characters.size(); ++c)
        for (const auto& group : byCharacter[c])
        {
            const std::vector<size_t>& positions = group.second;
            // The rank is the entity's position within this group, or -1 if the entity is not in
            // the group.
            auto rank = [&](int position)
            {
                auto found = std::find(positions.begin(), positions.end(), size_t(position));
                return found == positions.end() ? -1 : int(found - positions.begin());
            };
            std::vector<mvl::AssetOverride> local;
            for (const mvl::AssetOverride& o : overrides)
            {
                if (o._entityIdx < 0 || rank(o._entityIdx) < 0)
                    continue;
                mvl::AssetOverride copy = o;
                copy._entityIdx = rank(o._entityIdx);
                // A source outside this group gets rank -1, so the inner call assigns the
                // override's mesh list instead.
                copy._sourceEntityIdx = o._sourceEntityIdx >= 0 ? rank(o._sourceEntityIdx) : -1;
                local.push_back(copy);
            }
            // Each group is balanced with fresh usage counters, independent of the other groups.
            Lists result =
                repartition(positions.size(), *characters[c], group.first, local, choose);
            // Results are written back to each entity's original position.
            for (size_t k = 0; k < positions.size(); ++k)
                out[positions[k]] = result[k];
        }
    return out;
}

} // namespace mvlReference
