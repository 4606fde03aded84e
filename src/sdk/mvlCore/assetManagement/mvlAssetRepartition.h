// The repartition of asset-group children over the entities of a crowd: the balanced choice of
// one child by weight, and the walk that gives every entity its mesh assets.
#pragma once

#include "mvlCore/assetManagement/mvlAssetAssociations.h"
#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"

#include <cstddef>

namespace mvl
{

class JobScheduler;
class MorvelCharacter;
class Progress;

/// Picks the child whose pick keeps the picks closest to the weights: for each candidate j, the
/// error is the L1 distance between the weights and the usage counts with j counted once more,
/// scaled to the weights' total; the lowest error wins, the lowest index on ties. The winner's
/// usage is incremented and its index returned. -1 (usage unchanged) when either array is empty
/// or the weights do not sum to more than 0. Only the first min(usage, weights) entries take
/// part. The errors are computed in single precision, in a fixed order, so the picks are the
/// same on every machine (see README.md in this folder).
MVL_API int computeNextIndex(PODArray<int>& usage, const PODArray<float>& weights);

/// The mesh assets chosen for every entity of a crowd, in one block: entity e's meshes (indices
/// into its character's meshAssets, in the order chosen, without duplicates) are
/// _meshes[_offsets[e]] .. _meshes[_offsets[e + 1] - 1].
class MVL_API RepartitionResult
{
public:
    /// Number of entities.
    size_t size() const { return _offsets.empty() ? 0 : _offsets.size() - 1; }
    size_t getMeshCount(size_t e) const { return _offsets[e + 1] - _offsets[e]; }
    const int* getMeshes(size_t e) const { return _meshes.data() + _offsets[e]; }
    void clear();
    /// The same as one int array per entity.
    void toArrays(Array<PODArray<int>>& out) const;

    PODArray<size_t> _offsets;
    PODArray<int> _meshes;
};

/// How the crowd repartition runs.
struct RepartitionOptions
{
    /// When set (and initialised), the (character, rendering type) groups are computed as jobs
    /// on its workers; the results are the same as without it.
    JobScheduler* _scheduler = nullptr;
    /// When set, counts the entities done (maximum: the entity count); it is driven on the
    /// calling thread only.
    Progress* _progress = nullptr;
};

/// The repartition of every entity of assoc (see README.md in this folder): entities are grouped
/// by character and rendering type, and each group is balanced on its own, in entity order.
/// Entities with a negative identifier are skipped silently; an invalid or null character skips
/// the entity with a warning; an invalid rendering type uses the default (-1) with a warning.
/// Skipped entities get no meshes. overrides then replace the meshes of single entities.
MVL_API void computeAssetAssociations(RepartitionResult& out, const AssetAssociations& assoc,
                                      const PODArray<MorvelCharacter*>& characters,
                                      const Array<AssetOverride>& overrides,
                                      const RepartitionOptions& options = RepartitionOptions());
MVL_API void computeAssetAssociations(Array<PODArray<int>>& out, const AssetAssociations& assoc,
                                      const PODArray<MorvelCharacter*>& characters,
                                      const Array<AssetOverride>& overrides);

/// The repartition of entityCount entities that all use one character and rendering type
/// (entity i is position i). renderingTypeIdx -1 or outside the character's rendering types
/// uses the groups' own weights. overrides are applied in order after all entities; one whose
/// entity or source index is outside 0 .. entityCount - 1 is ignored.
MVL_API void computeAssetAssociations(RepartitionResult& out, size_t entityCount,
                                      const MorvelCharacter& character, int renderingTypeIdx,
                                      const Array<AssetOverride>& overrides);
MVL_API void computeAssetAssociations(Array<PODArray<int>>& out, size_t entityCount,
                                      const MorvelCharacter& character, int renderingTypeIdx,
                                      const Array<AssetOverride>& overrides);

} // namespace mvl
