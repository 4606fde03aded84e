// The structural check shared by the current and the version-0 skeleton descriptions (bone list,
// indices, paths to the root) and the release of bones no list holds. Linear in the number of
// bones, without an allocation per bone.
#pragma once

#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/utils/mvlString.h"

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace mvl
{
namespace skeletonDetail
{

/// Where each bone stands in a bone list. A bone usually stands at the position of its own index,
/// which is tried first; the others are kept sorted for a binary search. Bones passed to find()
/// must be live objects (their index is read).
template <typename Bone> class BonePositions
{
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    explicit BonePositions(const Array<Bone*>& bones) : _bones(bones)
    {
        for (size_t i = 0; i < bones.size(); ++i)
            if (bones[i] != nullptr && ownPlace(bones[i]) != i)
                _elsewhere.emplace_back(bones[i], i);
        std::sort(_elsewhere.begin(), _elsewhere.end());
    }

    /// A position of the bone in the list (the first one for a bone listed more than once,
    /// except that its own index's position is preferred), or npos.
    size_t find(const Bone* bone) const
    {
        if (bone == nullptr)
            return npos;
        const size_t own = ownPlace(bone);
        if (own != npos)
            return own;
        auto entry = std::lower_bound(_elsewhere.begin(), _elsewhere.end(),
                                      std::pair<const Bone*, size_t>(bone, 0));
        return entry != _elsewhere.end() && entry->first == bone ? entry->second : npos;
    }
    bool contains(const Bone* bone) const { return find(bone) != npos; }

    /// For every position, whether the bone there already stands at an earlier position.
    std::vector<char> repeats() const
    {
        std::vector<char> repeated(_bones.size(), 0);
        for (size_t k = 0; k < _elsewhere.size(); ++k)
        {
            const Bone* bone = _elsewhere[k].first;
            const size_t position = _elsewhere[k].second;
            const size_t own = ownPlace(bone);
            const bool earlier =
                (k > 0 && _elsewhere[k - 1].first == bone) || (own != npos && own < position);
            if (earlier)
                repeated[position] = 1;
            else if (own != npos)
                repeated[own] = 1; // listed first here, at its own place afterwards
        }
        return repeated;
    }

private:
    /// The position of the bone's own index when the bone stands there, else npos.
    size_t ownPlace(const Bone* bone) const
    {
        const int index = bone->getSpecificBoneIndex();
        if (index < 0 || static_cast<size_t>(index) >= _bones.size() || _bones[index] != bone)
            return npos;
        return static_cast<size_t>(index);
    }

    const Array<Bone*>& _bones;
    std::vector<std::pair<const Bone*, size_t>> _elsewhere;
};

/// Checks a bone list and its root; every problem found is appended to `messages`. Bone needs
/// getName(), getSpecificBoneIndex() and getFather(); with CheckChildren, also getChildren(),
/// whose entries must be bones of the list. Keeps checking after a problem so that every bad
/// bone is reported. True when nothing was found.
template <bool CheckChildren, typename Bone>
bool checkSkeleton(const Array<Bone*>& bones, const Bone* root, std::vector<std::string>& messages)
{
    const size_t n = bones.size();
    bool valid = true;
    auto report = [&](const auto&... parts)
    {
        std::ostringstream text;
        (text << ... << parts);
        messages.push_back(text.str());
        valid = false;
    };

    const BonePositions<Bone> positions(bones);
    std::vector<char> listed = positions.repeats(); // 1: repeated; flipped below
    for (size_t i = 0; i < n; ++i)
    {
        if (bones[i] == nullptr)
        {
            report("The bone at position ", i, " of the skeleton description is NULL.");
            listed[i] = 0;
        }
        else if (listed[i])
        {
            report("The bone ", bones[i]->getName(),
                   " is listed more than once in the skeleton description.");
            listed[i] = 0;
        }
        else
        {
            listed[i] = 1;
        }
    }

    // Reaching the root: 1 known to reach it, 2 known not to.
    std::vector<char> reach(n, 0);
    const size_t rootPosition = positions.find(root);
    if (rootPosition != positions.npos)
        reach[rootPosition] = 1;

    // Indices in use: a flag per position for the valid ones, a sorted list for the others.
    std::vector<char> inUse(n, 0);
    std::vector<int> outsideInUse;
    std::vector<size_t> path;
    for (size_t i = 0; i < n; ++i)
    {
        if (!listed[i])
            continue;
        const Bone* bone = bones[i];
        const int index = bone->getSpecificBoneIndex();
        bool used;
        if (index >= 0 && static_cast<size_t>(index) < n)
        {
            used = inUse[index] != 0;
            inUse[index] = 1;
        }
        else
        {
            auto at = std::lower_bound(outsideInUse.begin(), outsideInUse.end(), index);
            used = at != outsideInUse.end() && *at == index;
            if (!used)
                outsideInUse.insert(at, index);
        }
        if (used)
            report("The bone ", bone->getName(), " has an index of ", index,
                   ", which is already in use for another bone.");
        if (index >= 0 && static_cast<size_t>(index) >= n)
            report("The bone ", bone->getName(), " has an index of ", index,
                   ", which is greater than the number of bones in the skeleton description(", n,
                   ").");
        if (index < 0)
            report("The bone ", bone->getName(), " has an index of ", index,
                   ", which is negative.");
        if constexpr (CheckChildren)
        {
            for (const Bone* child : bone->getChildren())
            {
                if (!positions.contains(child))
                {
                    report("The bone ", bone->getName(),
                           " has a child bone that is not in the skeleton description.");
                    break;
                }
            }
        }

        // Walk towards the root until a bone whose answer is known; as many steps as there are
        // bones means a cycle. Every bone of the walk then shares the answer.
        path.clear();
        size_t current = i;
        char answer = 0;
        while (answer == 0)
        {
            if (reach[current] != 0)
            {
                answer = reach[current];
                break;
            }
            if (path.size() == n)
            {
                answer = 2;
                break;
            }
            path.push_back(current);
            const size_t father = positions.find(bones[current]->getFather());
            if (father == positions.npos)
                answer = 2;
            else
                current = father;
        }
        for (size_t p : path)
            reach[p] = answer;
        if (answer == 2)
            report("The bone ", bone->getName(), " does not have the _rootBone in it's hierarchy.");
    }

    if (root == nullptr)
        report("The _rootBone is NULL.");
    else if (rootPosition == positions.npos)
        report("The _rootBone is not one of the bones of the skeleton description.");
    else if (root->getFather() != nullptr)
        report("The _rootBone has a father bone.");
    return valid;
}

/// Deletes the bones that the links of a skeleton reach but its bone list does not hold: a
/// damaged file can make such bones, and nothing owns them. Every link to them is cleared first.
/// `links(bone, visit)` calls visit(Bone*&) for the bone's father and each child entry;
/// `outside(visit)` does the same for the links from outside the bones (the root, a mapping's
/// references). Children entries cleared to null are removed by `compact(bone)`. Returns the
/// number of bones deleted.
template <typename Bone, typename Links, typename Outside, typename Compact>
size_t releaseStrayBones(const Array<Bone*>& bones, Links links, Outside outside, Compact compact)
{
    const BonePositions<Bone> positions(bones);
    // Only damaged files have strays: the set stays empty (and unallocated) otherwise.
    std::unordered_set<Bone*> strays;
    std::vector<Bone*> pending;
    auto consider = [&](Bone*& link)
    {
        if (link != nullptr && !positions.contains(link) && strays.insert(link).second)
            pending.push_back(link);
    };
    outside(consider);
    for (Bone* bone : bones)
        if (bone != nullptr)
            links(bone, consider);
    while (!pending.empty())
    {
        Bone* stray = pending.back();
        pending.pop_back();
        links(stray, consider);
    }
    if (strays.empty())
        return 0;
    auto clear = [&](Bone*& link)
    {
        if (link != nullptr && strays.count(link) != 0)
            link = nullptr;
    };
    outside(clear);
    for (Bone* bone : bones)
    {
        if (bone == nullptr)
            continue;
        links(bone, clear);
        compact(bone);
    }
    for (Bone* stray : strays)
        delete stray;
    return strays.size();
}

} // namespace skeletonDetail
} // namespace mvl
