// Asset groups: registration, the walk over nested groups and child removal.
#include "mvlCore/assetManagement/mvlAssetGroup.h"

#include "mvlCore/system/inspection/mvlAttribute.h"

#include <unordered_set>
#include <vector>

namespace mvl
{

MVL_DEFINE_RTTI(AssetUnit, "AssetUnit", "20582eb3-50e1-4dde-8148-da5f9e05d5eb",
                &AssetUnit::addAttributes)
void AssetUnit::addAttributes()
{
    // clang-format off
    AttributeTable<AssetUnit>()
        .member("meshAssetIdx",  &AssetUnit::_meshAssetIdx)
        .member("assetGroupIdx", &AssetUnit::_assetGroupIdx);
    // clang-format on
}

MVL_DEFINE_RTTI(AssetGroup, "AssetGroup", "2d9f936e-9230-4521-9d6d-2bad415fcf12",
                &AssetGroup::addAttributes)
void AssetGroup::addAttributes()
{
    // clang-format off
    AttributeTable<AssetGroup>()
        .member("name",           &AssetGroup::_name)
        .member("children",       &AssetGroup::_children)
        .member("weights",        &AssetGroup::_weights)
        .member("excludedAssets", &AssetGroup::_excludedAssets);
    // clang-format on
}

void AssetGroup::getAllMeshAssets(PODArray<int>& out, const Array<AssetGroup>& allGroups,
                                  size_t meshCount) const
{
    std::unordered_set<int> meshes(out.begin(), out.end());
    // Groups already expanded (a set of the few met, not a flag per group of the character: the
    // export calls this once per nested group). The walk keeps its own stack: nesting read from
    // a file can be as deep as the file is long.
    std::unordered_set<size_t> visited;
    if (this >= allGroups.begin() && this < allGroups.end())
        visited.insert(static_cast<size_t>(this - allGroups.begin()));

    struct Frame
    {
        const AssetGroup* group;
        size_t child;
    };
    std::vector<Frame> stack{{this, 0}};
    while (!stack.empty())
    {
        Frame& frame = stack.back();
        if (frame.child == frame.group->_children.size())
        {
            stack.pop_back();
            continue;
        }
        const AssetUnit& unit = frame.group->_children[frame.child++];
        if (unit.isGroup())
        {
            size_t index = static_cast<size_t>(unit._assetGroupIdx);
            if (index < allGroups.size() && visited.insert(index).second)
                stack.push_back({&allGroups[index], 0});
        }
        else if (unit.isMesh() && static_cast<size_t>(unit._meshAssetIdx) < meshCount &&
                 meshes.insert(unit._meshAssetIdx).second)
        {
            out.push_back(unit._meshAssetIdx);
        }
    }
}

void AssetGroup::eraseChild(size_t i)
{
    if (i >= _children.size())
        return;
    _children.erase(_children.begin() + i);
    if (i < _weights.size())
        _weights.erase(_weights.begin() + i);
}

} // namespace mvl
