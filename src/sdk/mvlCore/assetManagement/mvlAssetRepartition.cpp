// The repartition of asset-group children over the entities of a crowd.
#include "mvlCore/assetManagement/mvlAssetRepartition.h"

#include "mvlCore/animation/mvlMorvelCharacter.h"
#include "mvlCore/assetManagement/mvlBalancedChoicePrivate.h"
#include "mvlCore/system/log/mvlLog.h"
#include "mvlCore/system/thread/mvlJobScheduler.h"
#include "mvlCore/system/thread/mvlThreading.h"
#include "mvlCore/system/time/mvlProgress.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace mvl
{

int computeNextIndex(PODArray<int>& usage, const PODArray<float>& weights)
{
    return repartition::balancedChoice(usage.data(), weights.data(),
                                       std::min(usage.size(), weights.size()));
}

void RepartitionResult::clear()
{
    _offsets.clear();
    _meshes.clear();
}

void RepartitionResult::toArrays(Array<PODArray<int>>& out) const
{
    out.clear();
    out.resize(size());
    for (size_t e = 0; e < size(); ++e)
    {
        PODArray<int>& meshes = out[e];
        meshes.reserve(getMeshCount(e));
        for (size_t i = 0; i < getMeshCount(e); ++i)
            meshes.push_back(getMeshes(e)[i]);
    }
}

namespace
{

/// Entities counted between two progress steps.
constexpr size_t kProgressChunk = 4096;

/// The walk over the groups of one character for successive entities, with the usage counts
/// that balance the choices across them. Membership in the entity's queue, its exclusions and
/// its result are marks stamped with the entity's number, so nothing is searched or cleared per
/// entity.
class CharacterWalk
{
public:
    CharacterWalk(const MorvelCharacter& character, int renderingTypeIdx)
        : _character(character), _groupCount(character._allAssetGroups.size()),
          _meshCount(character._meshAssets.size()), _groupUse(_groupCount, 0),
          _meshUse(_meshCount, 0), _queued(_groupCount, 0), _groupExcluded(_groupCount, 0),
          _meshExcluded(_meshCount, 0), _chosen(_meshCount, 0)
    {
        // The weights of a group depend only on the rendering type: read them once.
        _weightBegin.assign(_groupCount, 0);
        _weightCount.assign(_groupCount, 0);
        _weighted.assign(_groupCount, 0);
        _weightTotal.assign(_groupCount, 0.0f);
        PODArray<float> weights;
        size_t widest = 0;
        for (size_t g = 0; g < _groupCount; ++g)
        {
            const AssetGroup& group = character._allAssetGroups[g];
            if (group._weights.empty())
                continue;
            computeWeights(weights, character, static_cast<int>(g), renderingTypeIdx);
            // Only children that have a weight take part.
            size_t count = std::min(weights.size(), group._children.size());
            _weighted[g] = 1;
            _weightBegin[g] = _weights.size();
            _weightCount[g] = count;
            _weights.insert(_weights.end(), weights.begin(), weights.begin() + count);
            float total = 0.0f;
            for (size_t k = 0; k < count; ++k)
                total += weights[k];
            _weightTotal[g] = total;
            widest = std::max(widest, count);
        }
        _usage.resize(widest);
        _choiceWeights.resize(widest);
    }

    /// Appends the meshes of the next entity to out, as its last entity.
    void nextEntity(RepartitionResult& out)
    {
        if (++_stamp == 0)
            restartStamps();
        _strayGroups.clear();
        _strayMeshes.clear();
        _queue.clear();
        _excluding = false;
        for (int g : _character._mainAssetGroups)
        {
            _queue.push_back(g);
            if (isGroup(g))
                _queued[static_cast<size_t>(g)] = _stamp;
        }
        // The queue grows while it is walked: groups chosen are visited in turn.
        for (size_t position = 0; position < _queue.size(); ++position)
        {
            int g = _queue[position];
            if (!isGroup(g) || _groupExcluded[static_cast<size_t>(g)] == _stamp)
                continue;
            size_t group = static_cast<size_t>(g);
            if (_weighted[group])
                chooseOne(group, out);
            else
                takeAll(group, out);
        }
        out._offsets.push_back(out._meshes.size());
    }

private:
    bool isGroup(int g) const { return g >= 0 && static_cast<size_t>(g) < _groupCount; }
    bool isMesh(int m) const { return m >= 0 && static_cast<size_t>(m) < _meshCount; }

    void restartStamps()
    {
        std::fill(_queued.begin(), _queued.end(), 0);
        std::fill(_groupExcluded.begin(), _groupExcluded.end(), 0);
        std::fill(_meshExcluded.begin(), _meshExcluded.end(), 0);
        std::fill(_chosen.begin(), _chosen.end(), 0);
        _stamp = 1;
    }

    static bool contains(const std::vector<int>& values, int value)
    {
        return std::find(values.begin(), values.end(), value) != values.end();
    }

    /// A unit is excluded when its group index (other than -1) or its mesh index (other than
    /// -1) is that of a unit excluded earlier for this entity.
    bool isExcluded(const AssetUnit& unit) const
    {
        int g = unit._assetGroupIdx;
        if (g != -1 && (isGroup(g) ? _groupExcluded[static_cast<size_t>(g)] == _stamp
                                   : contains(_strayGroups, g)))
            return true;
        int m = unit._meshAssetIdx;
        return m != -1 && (isMesh(m) ? _meshExcluded[static_cast<size_t>(m)] == _stamp
                                     : contains(_strayMeshes, m));
    }

    void exclude(const Array<AssetUnit>& units)
    {
        _excluding = _excluding || !units.empty();
        for (const AssetUnit& unit : units)
        {
            // Indices outside the character's arrays can only match units that name the same
            // index: they are kept aside and searched.
            int g = unit._assetGroupIdx;
            if (isGroup(g))
                _groupExcluded[static_cast<size_t>(g)] = _stamp;
            else if (g != -1)
                _strayGroups.push_back(g);
            int m = unit._meshAssetIdx;
            if (isMesh(m))
                _meshExcluded[static_cast<size_t>(m)] = _stamp;
            else if (m != -1)
                _strayMeshes.push_back(m);
        }
    }

    int usageOf(const AssetUnit& unit) const
    {
        if (unit.isGroup())
            return isGroup(unit._assetGroupIdx) ? _groupUse[size_t(unit._assetGroupIdx)] : 0;
        if (unit.isMesh())
            return isMesh(unit._meshAssetIdx) ? _meshUse[size_t(unit._meshAssetIdx)] : 0;
        return 0;
    }

    /// Queues a group or adds a mesh the entity does not have yet, counts it and takes its
    /// exclusions; units that name nothing in the character contribute nothing.
    void take(const AssetUnit& unit, RepartitionResult& out)
    {
        if (unit.isGroup())
        {
            int g = unit._assetGroupIdx;
            if (!isGroup(g) || _queued[size_t(g)] == _stamp)
                return;
            _queue.push_back(g);
            _queued[size_t(g)] = _stamp;
            ++_groupUse[size_t(g)];
            exclude(_character._allAssetGroups[size_t(g)]._excludedAssets);
        }
        else if (unit.isMesh())
        {
            int m = unit._meshAssetIdx;
            if (!isMesh(m) || _chosen[size_t(m)] == _stamp)
                return;
            out._meshes.push_back(m);
            _chosen[size_t(m)] = _stamp;
            ++_meshUse[size_t(m)];
            exclude(_character._meshAssets[size_t(m)]._excludedAssets);
        }
    }

    void chooseOne(size_t g, RepartitionResult& out)
    {
        const Array<AssetUnit>& children = _character._allAssetGroups[g]._children;
        const size_t count = _weightCount[g];
        const float* weights = _weights.data() + _weightBegin[g];
        for (size_t l = 0; l < count; ++l)
            _usage[l] = usageOf(children[l]);
        // Until the entity excludes something, the group's weights and their total apply as
        // they are.
        const float* total = &_weightTotal[g];
        if (_excluding)
        {
            for (size_t l = 0; l < count; ++l)
                _choiceWeights[l] = isExcluded(children[l]) ? 0.0f : weights[l];
            weights = _choiceWeights.data();
            total = nullptr;
        }
        int n = repartition::balancedChoice(_usage.data(), weights, count, total);
        if (n >= 0)
            take(children[size_t(n)], out);
    }

    void takeAll(size_t g, RepartitionResult& out)
    {
        const Array<AssetUnit>& children = _character._allAssetGroups[g]._children;
        // Exclusions taken by one child apply to the children after it.
        for (const AssetUnit& child : children)
            if (!isExcluded(child))
                take(child, out);
    }

    const MorvelCharacter& _character;
    const size_t _groupCount;
    const size_t _meshCount;
    std::vector<size_t> _weightBegin;
    std::vector<size_t> _weightCount;
    std::vector<uint8_t> _weighted;
    std::vector<float> _weights;
    /// Each group's weights summed in index order, as the balanced choice sums them.
    std::vector<float> _weightTotal;
    std::vector<int> _groupUse;
    std::vector<int> _meshUse;
    uint32_t _stamp = 0;
    /// True once the entity has excluded a unit.
    bool _excluding = false;
    std::vector<uint32_t> _queued;
    std::vector<uint32_t> _groupExcluded;
    std::vector<uint32_t> _meshExcluded;
    std::vector<uint32_t> _chosen;
    std::vector<int> _strayGroups;
    std::vector<int> _strayMeshes;
    std::vector<int> _queue;
    std::vector<int> _usage;
    std::vector<float> _choiceWeights;
};

/// Replaces the lists of overridden entities, in override order (a source is read as earlier
/// overrides left it).
void applyOverrides(RepartitionResult& result, const Array<AssetOverride>& overrides)
{
    const size_t count = result.size();
    std::unordered_map<size_t, std::vector<int>> replaced;
    for (const AssetOverride& override : overrides)
    {
        if (override._entityIdx < 0 || size_t(override._entityIdx) >= count)
            continue;
        std::vector<int> meshes;
        if (override._sourceEntityIdx >= 0)
        {
            size_t source = size_t(override._sourceEntityIdx);
            if (source >= count)
                continue;
            auto found = replaced.find(source);
            if (found != replaced.end())
                meshes = found->second;
            else
                meshes.assign(result.getMeshes(source),
                              result.getMeshes(source) + result.getMeshCount(source));
        }
        else
        {
            meshes.assign(override._meshAssets.begin(), override._meshAssets.end());
        }
        replaced[size_t(override._entityIdx)] = std::move(meshes);
    }
    if (replaced.empty())
        return;
    RepartitionResult rebuilt;
    rebuilt._offsets.reserve(count + 1);
    rebuilt._offsets.push_back(0);
    for (size_t e = 0; e < count; ++e)
    {
        auto found = replaced.find(e);
        const int* begin = found != replaced.end() ? found->second.data() : result.getMeshes(e);
        size_t n = found != replaced.end() ? found->second.size() : result.getMeshCount(e);
        rebuilt._meshes.insert(rebuilt._meshes.end(), begin, begin + n);
        rebuilt._offsets.push_back(rebuilt._meshes.size());
    }
    result = std::move(rebuilt);
}

/// The walk of a character whose entities make exactly one choice per main group and nothing
/// else: every main group that can choose is weighted, and the children taking part in all of
/// them are distinct meshes of the character that exclude nothing. Then nothing is ever
/// excluded, queued or already chosen, each group's picks are the only ones counted in its
/// children's usage, and every entity receives one mesh per choosing group, in main-group order.
class FlatWalk
{
public:
    /// False when the character is not of this shape (the general walk then applies).
    bool prepare(const MorvelCharacter& character, int renderingTypeIdx)
    {
        const size_t groupCount = character._allAssetGroups.size();
        const size_t meshCount = character._meshAssets.size();
        std::vector<uint8_t> taken(meshCount, 0);
        PODArray<float> weights;
        for (int g : character._mainAssetGroups)
        {
            // Main groups outside the character are passed over by the walk.
            if (g < 0 || size_t(g) >= groupCount)
                continue;
            const AssetGroup& group = character._allAssetGroups[size_t(g)];
            if (group._weights.empty())
                return false;
            computeWeights(weights, character, g, renderingTypeIdx);
            const size_t count = std::min(weights.size(), group._children.size());
            float total = 0.0f;
            for (size_t k = 0; k < count; ++k)
                total += weights[k];
            // A group whose weights do not sum to more than 0 never chooses.
            if (count == 0 || !(total > 0.0f))
                continue;
            const size_t first = _meshes.size();
            for (size_t k = 0; k < count; ++k)
            {
                const AssetUnit& child = group._children[k];
                int m = child._meshAssetIdx;
                if (!child.isMesh() || size_t(m) >= meshCount || taken[size_t(m)] != 0 ||
                    !character._meshAssets[size_t(m)]._excludedAssets.empty())
                    return false;
                taken[size_t(m)] = 1;
                _meshes.push_back(m);
            }
            _choices.emplace_back(weights.data(), count, total);
            _firstMesh.push_back(first);
        }
        return true;
    }

    size_t meshesPerEntity() const { return _choices.size(); }

    /// The meshes of `count` more entities, appended to out.
    void run(RepartitionResult& out, size_t count)
    {
        const size_t perEntity = _choices.size();
        const size_t entityBase = out.size();
        const size_t meshBase = out._meshes.size();
        out._offsets.resize(entityBase + count + 1);
        out._meshes.resize(meshBase + count * perEntity);
        size_t* offsets = out._offsets.data() + entityBase + 1;
        for (size_t i = 0; i < count; ++i)
            offsets[i] = meshBase + (i + 1) * perEntity;
        int* meshes = out._meshes.data() + meshBase;
        const int* groupMeshes = _meshes.data();
        const size_t* firstMesh = _firstMesh.data();
        repartition::OwnedChoice* choices = _choices.data();
        for (size_t i = 0; i < count; ++i)
        {
            for (size_t c = 0; c < perEntity; ++c)
                meshes[c] = groupMeshes[firstMesh[c] + size_t(choices[c].next())];
            meshes += perEntity;
        }
    }

private:
    std::vector<repartition::OwnedChoice> _choices;
    /// The children's meshes of every choosing group, the group's first at _firstMesh.
    std::vector<int> _meshes;
    std::vector<size_t> _firstMesh;
};

/// The single-character repartition; entities done are added to `done` as they complete.
void repartitionCharacter(RepartitionResult& out, size_t entityCount,
                          const MorvelCharacter& character, int renderingTypeIdx,
                          const Array<AssetOverride>& overrides, std::atomic<size_t>* done)
{
    out.clear();
    out._offsets.reserve(entityCount + 1);
    out._offsets.push_back(0);
    FlatWalk flat;
    // The flat walk's usage counts stay below INT32_MAX.
    if (entityCount < size_t(INT32_MAX) && flat.prepare(character, renderingTypeIdx))
    {
        out._meshes.reserve(entityCount * flat.meshesPerEntity());
        for (size_t i = 0; i < entityCount; i += kProgressChunk)
        {
            size_t chunk = std::min(kProgressChunk, entityCount - i);
            flat.run(out, chunk);
            if (done != nullptr)
                done->fetch_add(chunk, std::memory_order_relaxed);
        }
    }
    else
    {
        CharacterWalk walk(character, renderingTypeIdx);
        for (size_t i = 0; i < entityCount; ++i)
        {
            walk.nextEntity(out);
            if (done != nullptr && (i + 1) % kProgressChunk == 0)
                done->fetch_add(kProgressChunk, std::memory_order_relaxed);
        }
        if (done != nullptr)
            done->fetch_add(entityCount % kProgressChunk, std::memory_order_relaxed);
    }
    applyOverrides(out, overrides);
}

/// The entities of one character and rendering type, in entry order, and their result.
struct EntityGroup
{
    const MorvelCharacter* _character = nullptr;
    int _renderingTypeIdx = -1;
    std::vector<size_t> _positions;
    Array<AssetOverride> _overrides;
    RepartitionResult _result;
    std::atomic<size_t>* _done = nullptr;
};

void runGroup(void* argument)
{
    EntityGroup& group = *static_cast<EntityGroup*>(argument);
    repartitionCharacter(group._result, group._positions.size(), *group._character,
                         group._renderingTypeIdx, group._overrides, group._done);
}

/// Sorts the entries into groups (characters in index order, rendering types ascending, -1
/// first), logging the entities skipped or moved to the default rendering type.
std::vector<EntityGroup> groupEntities(const AssetAssociations& assoc,
                                       const PODArray<MorvelCharacter*>& characters,
                                       std::vector<int>& groupOf, std::vector<size_t>& rankOf)
{
    const Array<RenderInfo>& infos = assoc._entityRenderInfo;
    // Per character, the entries of each rendering type at index type + 1 (the default first).
    std::vector<std::vector<std::vector<size_t>>> byCharacter(characters.size());
    for (size_t c = 0; c < characters.size(); ++c)
        if (characters[c] != nullptr)
            byCharacter[c].resize(characters[c]->_renderingTypes.size() + 1);
    for (size_t j = 0; j < infos.size(); ++j)
    {
        const RenderInfo& info = infos[j];
        if (info._entityId < 0)
            continue;
        int c = info._characterIdx;
        if (c < 0 || size_t(c) >= characters.size() || characters[size_t(c)] == nullptr)
        {
            MVL_LOG_WARNING("The entity '" << info._entityId
                                           << "' has an invalid character index: '" << c
                                           << "'. Skipping it.");
            continue;
        }
        const MorvelCharacter& character = *characters[size_t(c)];
        int renderingType = info._renderingTypeIdx;
        if (renderingType < 0 || size_t(renderingType) >= character._renderingTypes.size())
        {
            MVL_LOG_WARNING("The entity '" << info._entityId << "', character '"
                                           << character._name.c_str()
                                           << "' has an invalid rendering type: '" << renderingType
                                           << "'. Using default rendering type.");
            renderingType = -1;
        }
        byCharacter[size_t(c)][size_t(renderingType + 1)].push_back(j);
    }
    std::vector<EntityGroup> groups;
    for (size_t c = 0; c < byCharacter.size(); ++c)
        for (size_t type = 0; type < byCharacter[c].size(); ++type)
        {
            if (byCharacter[c][type].empty())
                continue;
            groups.emplace_back();
            EntityGroup& group = groups.back();
            group._character = characters[c];
            group._renderingTypeIdx = static_cast<int>(type) - 1;
            group._positions = std::move(byCharacter[c][type]);
        }
    for (size_t g = 0; g < groups.size(); ++g)
        for (size_t k = 0; k < groups[g]._positions.size(); ++k)
        {
            groupOf[groups[g]._positions[k]] = int(g);
            rankOf[groups[g]._positions[k]] = k;
        }
    return groups;
}

/// Each override of an entity of a group, with its entity and source turned into ranks within
/// that group (a source outside the group becomes -1), in the given order.
void localOverrides(std::vector<EntityGroup>& groups, const Array<AssetOverride>& overrides,
                    const std::vector<int>& groupOf, const std::vector<size_t>& rankOf)
{
    const size_t count = groupOf.size();
    for (const AssetOverride& override : overrides)
    {
        int e = override._entityIdx;
        if (e < 0 || size_t(e) >= count || groupOf[size_t(e)] < 0)
            continue;
        int g = groupOf[size_t(e)];
        AssetOverride local = override;
        local._entityIdx = int(rankOf[size_t(e)]);
        int source = override._sourceEntityIdx;
        local._sourceEntityIdx =
            source >= 0 && size_t(source) < count && groupOf[size_t(source)] == g
                ? int(rankOf[size_t(source)])
                : -1;
        groups[size_t(g)]._overrides.push_back(local);
    }
}

/// Runs the groups as jobs on the scheduler, largest first (its workers take jobs in turn); a
/// group that finds no free job slot runs on the calling thread. The calling thread reports the
/// entities done to the progress while it waits.
void runGroupsInParallel(std::vector<EntityGroup>& groups, JobScheduler& scheduler,
                         std::atomic<size_t>& done, ProgressScope& progress)
{
    std::vector<size_t> order(groups.size());
    for (size_t g = 0; g < order.size(); ++g)
        order[g] = g;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b)
                     { return groups[a]._positions.size() > groups[b]._positions.size(); });
    size_t reported = 0;
    auto report = [&]
    {
        size_t now = done.load(std::memory_order_relaxed);
        if (now > reported)
            progress.step(int(now - reported));
        reported = now;
    };
    std::vector<jobid_t> jobs;
    for (size_t g : order)
    {
        jobid_t id = kInvalidJobId;
        if (scheduler.requestJobProcessing(&runGroup, &groups[g], id))
            jobs.push_back(id);
        else
            runGroup(&groups[g]);
        report();
    }
    for (jobid_t id : jobs)
    {
        while (!scheduler.isJobDone(id))
        {
            report();
            yieldCurrentThread();
        }
        scheduler.releaseJobRequest(id);
    }
    report();
}

} // namespace

void computeAssetAssociations(RepartitionResult& out, size_t entityCount,
                              const MorvelCharacter& character, int renderingTypeIdx,
                              const Array<AssetOverride>& overrides)
{
    repartitionCharacter(out, entityCount, character, renderingTypeIdx, overrides, nullptr);
}

void computeAssetAssociations(Array<PODArray<int>>& out, size_t entityCount,
                              const MorvelCharacter& character, int renderingTypeIdx,
                              const Array<AssetOverride>& overrides)
{
    RepartitionResult result;
    computeAssetAssociations(result, entityCount, character, renderingTypeIdx, overrides);
    result.toArrays(out);
}

void computeAssetAssociations(RepartitionResult& out, const AssetAssociations& assoc,
                              const PODArray<MorvelCharacter*>& characters,
                              const Array<AssetOverride>& overrides,
                              const RepartitionOptions& options)
{
    const size_t count = assoc._entityRenderInfo.size();
    ProgressScope progress(options._progress, static_cast<unsigned int>(count));
    std::vector<int> groupOf(count, -1);
    std::vector<size_t> rankOf(count, 0);
    std::vector<EntityGroup> groups = groupEntities(assoc, characters, groupOf, rankOf);
    localOverrides(groups, overrides, groupOf, rankOf);

    std::atomic<size_t> done{0};
    for (EntityGroup& group : groups)
        group._done = &done;
    if (options._scheduler != nullptr && options._scheduler->getWorkerCount() > 0 &&
        groups.size() > 1)
    {
        runGroupsInParallel(groups, *options._scheduler, done, progress);
    }
    else
    {
        size_t reported = 0;
        for (EntityGroup& group : groups)
        {
            runGroup(&group);
            size_t now = done.load(std::memory_order_relaxed);
            progress.step(int(now - reported));
            reported = now;
        }
    }

    // When one group holds every entry, in entry order, its result is the whole result.
    if (groups.size() == 1 && groups[0]._positions.size() == count)
    {
        out = std::move(groups[0]._result);
        progress.succeed();
        return;
    }
    // Each group's k-th result goes to the k-th position of its group; skipped entities are empty.
    out.clear();
    out._offsets.resize(count + 1);
    out._offsets[0] = 0;
    for (size_t e = 0; e < count; ++e)
    {
        size_t n = 0;
        if (groupOf[e] >= 0)
            n = groups[size_t(groupOf[e])]._result.getMeshCount(rankOf[e]);
        out._offsets[e + 1] = out._offsets[e] + n;
    }
    out._meshes.resize(out._offsets[count]);
    for (size_t e = 0; e < count; ++e)
    {
        if (groupOf[e] < 0)
            continue;
        const RepartitionResult& result = groups[size_t(groupOf[e])]._result;
        const int* meshes = result.getMeshes(rankOf[e]);
        // A few meshes per entity: copied one by one rather than through a library call.
        int* to = out._meshes.data() + out._offsets[e];
        for (size_t i = 0, n = out._offsets[e + 1] - out._offsets[e]; i < n; ++i)
            to[i] = meshes[i];
    }
    progress.succeed();
}

void computeAssetAssociations(Array<PODArray<int>>& out, const AssetAssociations& assoc,
                              const PODArray<MorvelCharacter*>& characters,
                              const Array<AssetOverride>& overrides)
{
    RepartitionResult result;
    computeAssetAssociations(result, assoc, characters, overrides);
    result.toArrays(out);
}

} // namespace mvl
