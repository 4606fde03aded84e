// Neutralising references outside a loaded character's arrays, with one warning each.
#include "mvlCore/animation/mvlCharacterReferencesPrivate.h"
#include "mvlCore/system/log/mvlLog.h"

#include <sstream>
#include <string>

namespace mvl
{

namespace
{

/// Warnings written in full per load; later ones are only counted.
constexpr size_t kDetailedWarnings = 16;

// Counts every neutralised reference of one load and writes a warning only for the first
// kDetailedWarnings of them.
class Repairs
{
public:
    // Holds a reference to `path`, so the string must outlive the Repairs object.
    Repairs(const MvlString& path) : _path(path) {}

    /// Records one neutralised reference: `where` names the array entry (built only when it is
    /// written), `value` the index found, `target` and `size` the array it should fall in.
    template <typename Where>
    void report(const Where& where, int value, const char* target, size_t size, const char* fix)
    {
        // The count rises before the check, so the 17th and later repairs are only counted, and
        // their place string is never built.
        if (++_count > kDetailedWarnings)
            return;
        std::ostringstream place;
        where(place);
        MVL_LOG_WARNING("Character file '" << _path << "': " << place.str() << " is " << value
                                           << ", outside " << target << " (" << size
                                           << " entries); " << fix);
    }
    // Writes the summary only when warnings were dropped. For example, 20 repairs give 16 full
    // warnings plus "4 more". Returns the full count.
    size_t finish()
    {
        if (_count > kDetailedWarnings)
            MVL_LOG_WARNING("Character file '" << _path << "': " << _count - kDetailedWarnings
                                               << " more references outside their arrays were "
                                                  "neutralised");
        return _count;
    }

private:
    const MvlString& _path;
    size_t _count = 0;
};

// Negative values are caught first, so the cast to size_t only sees non-negative indices. With
// size 0 every index is outside.
bool outside(int index, size_t size)
{
    return index < 0 || static_cast<size_t>(index) >= size;
}

/// A unit index outside its array becomes -1 (-1 itself means none).
template <typename Where>
void repairUnitIndex(int& index, size_t size, const char* target, Repairs& repairs,
                     const Where& where)
{
    // -1 is exempt, but any other negative, such as -2, is reset to -1 like an index past the end.
    if (index != -1 && outside(index, size))
    {
        repairs.report(where, index, target, size, "the reference is ignored");
        index = -1;
    }
}

// Checks both indices of each unit, against allAssetGroups and meshAssets. The label is built only
// if written, for example "allAssetGroups[3].children[1].meshAssetIdx".
template <typename Where>
void repairUnits(Array<AssetUnit>& units, const MorvelCharacter& character, Repairs& repairs,
                 const Where& owner)
{
    for (size_t u = 0; u < units.size(); ++u)
    {
        AssetUnit& unit = units[u];
        repairUnitIndex(unit._assetGroupIdx, character._allAssetGroups.size(), "allAssetGroups",
                        repairs,
                        [&](std::ostream& out)
                        {
                            owner(out);
                            out << "[" << u << "].assetGroupIdx";
                        });
        repairUnitIndex(unit._meshAssetIdx, character._meshAssets.size(), "meshAssets", repairs,
                        [&](std::ostream& out)
                        {
                            owner(out);
                            out << "[" << u << "].meshAssetIdx";
                        });
    }
}

/// Removes the entries of an index list that fall outside `size`.
template <typename Where>
void repairIndexList(PODArray<int>& indices, size_t size, const char* target, Repairs& repairs,
                     const Where& owner)
{
    // Compacts in place and keeps the order. For example, [0, 5, 1] with size 2 becomes [0, 1].
    // Unlike unit indices, -1 has no exemption here and is removed.
    size_t kept = 0;
    for (size_t i = 0; i < indices.size(); ++i)
    {
        if (outside(indices[i], size))
            repairs.report(
                [&](std::ostream& out)
                {
                    owner(out);
                    out << "[" << i << "]";
                },
                indices[i], target, size, "the entry is removed");
        else
            indices[kept++] = indices[i];
    }
    indices.resize(kept);
}

/// Cuts weights beyond the children they weigh: a choice must name an existing child.
template <typename Where>
void repairWeights(PODArray<float>& weights, size_t children, Repairs& repairs, const Where& owner)
{
    // Fewer weights than children are left as they are; only the surplus is cut.
    if (weights.size() <= children)
        return;
    // The value reported is the number of weights, compared with the number of children.
    repairs.report(owner, static_cast<int>(weights.size()), "the group's children", children,
                   "the extra weights are removed");
    weights.resize(children);
}

} // namespace

// Index lists lose entries and unit indices become -1, but no group's children list changes
// length. Weight checks against children sizes therefore see the final sizes.
size_t repairCharacterReferences(MorvelCharacter& character, const MvlString& path)
{
    Repairs repairs(path);
    MorvelCharacter& c = character;

    repairIndexList(c._mainAssetGroups, c._allAssetGroups.size(), "allAssetGroups", repairs,
                    [](std::ostream& out) { out << "mainAssetGroups"; });

    for (size_t g = 0; g < c._allAssetGroups.size(); ++g)
    {
        AssetGroup& group = c._allAssetGroups[g];
        repairUnits(group._children, c, repairs,
                    [g](std::ostream& out) { out << "allAssetGroups[" << g << "].children"; });
        repairUnits(group._excludedAssets, c, repairs,
                    [g](std::ostream& out)
                    { out << "allAssetGroups[" << g << "].excludedAssets"; });
        repairWeights(group._weights, group._children.size(), repairs,
                      [g](std::ostream& out)
                      { out << "allAssetGroups[" << g << "].weights size"; });
    }

    for (size_t m = 0; m < c._meshAssets.size(); ++m)
    {
        MeshAsset& mesh = c._meshAssets[m];
        repairIndexList(mesh._shadingGroups, c._shadingGroups.size(), "shadingGroups", repairs,
                        [m](std::ostream& out) { out << "meshAssets[" << m << "].shadingGroups"; });
        repairUnits(mesh._excludedAssets, c, repairs,
                    [m](std::ostream& out) { out << "meshAssets[" << m << "].excludedAssets"; });
    }

    for (size_t s = 0; s < c._shadingGroups.size(); ++s)
    {
        ShadingGroup& shading = c._shadingGroups[s];
        repairIndexList(shading._shaderAssets, c._shaderAssets.size(), "shaderAssets", repairs,
                        [s](std::ostream& out)
                        { out << "shadingGroups[" << s << "].shaderAssets"; });
        repairIndexList(
            shading._shaderAttributes, c._shaderAttributes.size(), "shaderAttributes", repairs,
            [s](std::ostream& out) { out << "shadingGroups[" << s << "].shaderAttributes"; });
    }

    for (size_t t = 0; t < c._renderingTypes.size(); ++t)
    {
        RenderingType& type = c._renderingTypes[t];
        // The parent index is checked against the rendering types array that holds the type
        // itself.
        repairUnitIndex(
            type._parentRenderingType, c._renderingTypes.size(), "renderingTypes", repairs,
            [t](std::ostream& out) { out << "renderingTypes[" << t << "].parentRenderingType"; });
        // Compacts weightOverrides in place. A removed override skips the increment of `kept`
        // through `continue`.
        size_t kept = 0;
        for (size_t o = 0; o < type._weightOverrides.size(); ++o)
        {
            WeightOverride& weightOverride = type._weightOverrides[o];
            auto where = [t, o](std::ostream& out)
            { out << "renderingTypes[" << t << "].weightOverrides[" << o << "]"; };
            if (outside(weightOverride._groupIdx, c._allAssetGroups.size()))
            {
                repairs.report(
                    [&](std::ostream& out)
                    {
                        where(out);
                        out << ".groupIdx";
                    },
                    weightOverride._groupIdx, "allAssetGroups", c._allAssetGroups.size(),
                    "the override is removed");
                continue;
            }
            // groupIdx has passed the outside check here, so the cast and the lookup stay within
            // allAssetGroups.
            size_t children =
                c._allAssetGroups[static_cast<size_t>(weightOverride._groupIdx)]._children.size();
            repairWeights(weightOverride._groupWeights, children, repairs,
                          [&](std::ostream& out)
                          {
                              where(out);
                              out << ".groupWeights size";
                          });
            // Moves only after an earlier override was removed, so an element is never moved onto
            // itself.
            if (kept != o)
                type._weightOverrides[kept] = std::move(weightOverride);
            ++kept;
        }
        type._weightOverrides.resize(kept);
    }
    // The total includes the repairs that were only counted.
    return repairs.finish();
}

} // namespace mvl
