// HierarchicalSkeletonDescription: ownership, copy, comparison, validation, conversion from the
// version-0 layout and the breadth-first bone order.
#include "mvlCore/animation/mvlHierarchicalSkeletonDescription.h"

#include "mvlCore/animation/mvlHierarchicalSkeletonDescriptionV0.h"
#include "mvlCore/animation/mvlSkeletonValidationPrivate.h"
#include "mvlCore/system/debug/mvlAssert.h"
#include "mvlCore/system/inspection/mvlAttribute.h"
#include "mvlCore/system/log/mvlLog.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <vector>

namespace mvl
{

MVL_DEFINE_RTTI(HierarchicalSkeletonDescription, "mvl::HierarchicalSkeletonDescription",
                "32d789e2-1104-4c74-8d8d-302ccdf26e58",
                &HierarchicalSkeletonDescription::addAttributes)

void HierarchicalSkeletonDescription::addAttributes()
{
    // clang-format off
    AttributeTable<HierarchicalSkeletonDescription>()
        .member("name",     &HierarchicalSkeletonDescription::_name)
        .member("rootBone", &HierarchicalSkeletonDescription::_rootBone)
        .owned ("bones",    &HierarchicalSkeletonDescription::_bones);
    // clang-format on
}

HierarchicalSkeletonDescription::HierarchicalSkeletonDescription()
    : _name("DefaultHierarchicalSkeletonDescriptionName")
{
}

HierarchicalSkeletonDescription::HierarchicalSkeletonDescription(const char* name) : _name(name) {}

// The members are default-initialised before the assignment, so the clear() inside operator=
// starts on an empty list and deletes nothing.
HierarchicalSkeletonDescription::HierarchicalSkeletonDescription(
    const HierarchicalSkeletonDescription& other)
{
    *this = other;
}

HierarchicalSkeletonDescription::~HierarchicalSkeletonDescription()
{
    // The destructor deletes the bones through clear(), so every bone in _bones is deleted once,
    // including bones not reachable from the root.
    HierarchicalSkeletonDescription::clear();
}

void HierarchicalSkeletonDescription::clear()
{
    // A damaged file may list a bone twice: delete each once.
    std::vector<HierarchicalBone*> owned(_bones.begin(), _bones.end());
    // Sorting groups equal pointers so that unique can drop the repeats: {A, B, A} becomes {A, A,
    // B}, then {A, B}. A null entry survives as one null, and deleting null does nothing.
    std::sort(owned.begin(), owned.end());
    owned.erase(std::unique(owned.begin(), owned.end()), owned.end());
    for (HierarchicalBone* bone : owned)
        delete bone;
    _bones.clear();
    // The name becomes empty, not the default name of the default constructor.
    _name = "";
    _rootBone = nullptr;
    _sortedBoneIndices.clear();
}

namespace
{

/// A new bone without father, its orientation stored as it is (not normalised).
HierarchicalBone* newBone(const MvlString& name, const Vector3& relativePos,
                          const Quaternion& localOri, int index)
{
    // With a null father the bone is attached to nothing. The constructor stores the orientation
    // without normalising it, so copies keep the source values exactly.
    HierarchicalBone* bone = new HierarchicalBone("", nullptr, relativePos, localOri, index);
    bone->setName(name);
    return bone;
}

} // namespace

HierarchicalSkeletonDescription&
HierarchicalSkeletonDescription::operator=(const HierarchicalSkeletonDescription& other)
{
    if (this == &other)
        return *this;
    // The copy is built in two passes. All bones are created first, so a father can be linked
    // whatever its position in the list.
    clear();
    _name = other._name;
    const size_t n = other._bones.size();
    // Maps a bone pointer of other to its position in other._bones. A pointer that is not in the
    // list, null included, gives npos.
    const skeletonDetail::BonePositions<HierarchicalBone> positions(other._bones);
    _bones.reserve(n);
    for (size_t i = 0; i < n; ++i)
    {
        const HierarchicalBone* source = other._bones[i];
        const int index = static_cast<int>(i);
        // A null entry of other becomes an unnamed placeholder with index i. The copy therefore
        // has no null entries, and its indices equal its positions rather than other's indices.
        _bones.push_back(source != nullptr
                             ? newBone(source->getName(), source->getLocalPosUnscaled(),
                                       source->getLocalOri(), index)
                             : new HierarchicalBone("", nullptr, index));
    }
    for (size_t i = 0; i < n; ++i)
    {
        const HierarchicalBone* source = other._bones[i];
        if (source == nullptr)
            continue;
        // Links are made in list order, and setFather appends. Each father's children therefore
        // end up in list order, which can differ from the source's attachment order. A father
        // outside the list leaves the copy a root.
        const size_t father = positions.find(source->getFather());
        if (father != positions.npos)
            _bones[i]->setFather(_bones[father]);
    }
    const size_t root = positions.find(other._rootBone);
    _rootBone = root != positions.npos ? _bones[root] : nullptr;
    // The breadth-first order is copied, not recomputed from the new tree.
    _sortedBoneIndices = other._sortedBoneIndices;
    return *this;
}

bool HierarchicalSkeletonDescription::operator==(const HierarchicalSkeletonDescription& other) const
{
    if (!(_name == other._name) || _bones.size() != other._bones.size())
        return false;
    if ((_rootBone == nullptr) != (other._rootBone == nullptr))
        return false;
    // similar compares the whole branch below the roots within 1e-5. Bones outside that branch
    // count only through the size check above.
    if (_rootBone != nullptr && !_rootBone->similar(*other._rootBone))
        return false;
    return _sortedBoneIndices.size() == other._sortedBoneIndices.size() &&
           std::equal(_sortedBoneIndices.begin(), _sortedBoneIndices.end(),
                      other._sortedBoneIndices.begin());
}

bool HierarchicalSkeletonDescription::createFrom(const HierarchicalSkeletonDescriptionV0& old)
{
    // Clearing first means that a failed conversion leaves an empty description with an empty
    // name.
    clear();
    if (!old.isSkeletonDescriptionValid(true))
        return false;
    _name = old._name;
    // The check makes the old indices a permutation of the positions: bone i of the new list
    // is the old bone of index i.
    const size_t n = old._bones.size();
    _bones.resize(n);
    for (const HierarchicalBoneV0* source : old._bones)
    {
        // Validity guarantees that each old index is a distinct position in [0, n). Each slot is
        // therefore filled exactly once.
        _bones[source->_specificBoneIndex] = newBone(
            source->_name, source->_relativePos, source->_baseLocalOri, source->_specificBoneIndex);
    }
    std::vector<const HierarchicalBoneV0*> byIndex(n);
    for (const HierarchicalBoneV0* source : old._bones)
        byIndex[source->_specificBoneIndex] = source;
    // Fathers are linked in ascending index order, so every father's children are appended in
    // ascending index.
    for (size_t i = 0; i < n; ++i)
        if (byIndex[i]->_father != nullptr)
            _bones[i]->setFather(_bones[byIndex[i]->_father->_specificBoneIndex]);
    _rootBone = _bones[old._rootBone->_specificBoneIndex];
    initSortedBones();
    return true;
}

// Breadth-first order of the bone indices from the root, with siblings ordered by name.
// stable_sort keeps attachment order among equal names. Example: root R with children [b, a],
// where a has child c, gives R, a, b, c. Without a root the list stays empty.
void HierarchicalSkeletonDescription::initSortedBones()
{
    _sortedBoneIndices.clear();
    if (_rootBone == nullptr)
        return;
    _sortedBoneIndices.reserve(_bones.size());
    std::vector<const HierarchicalBone*> queue{_rootBone};
    std::vector<const HierarchicalBone*> children;
    // Children lists never form a cycle; the bound only keeps a damaged tree from growing the
    // queue without end.
    for (size_t next = 0; next < queue.size() && next <= _bones.size(); ++next)
    {
        const HierarchicalBone* bone = queue[next];
        _sortedBoneIndices.push_back(bone->getSpecificBoneIndex());
        children.assign(bone->getChildren().begin(), bone->getChildren().end());
        std::stable_sort(children.begin(), children.end(),
                         [](const HierarchicalBone* a, const HierarchicalBone* b)
                         { return a->getName() < b->getName(); });
        queue.insert(queue.end(), children.begin(), children.end());
    }
}

bool HierarchicalSkeletonDescription::isSkeletonDescriptionValid(bool verbose) const
{
    std::vector<std::string> messages;
    // checkSkeleton collects every problem as a message. verbose only decides whether they are
    // logged, never the result.
    bool valid = skeletonDetail::checkSkeleton<true>(
        _bones, static_cast<const HierarchicalBone*>(_rootBone), messages);
    if (verbose)
        for (const std::string& message : messages)
            MVL_LOG_ERROR(message);
    return valid;
}

size_t HierarchicalSkeletonDescription::releaseStrayBones()
{
    // The shared routine gets three callbacks. The first offers every link of a bone, the second
    // the root link, and the third tidies a bone afterwards. The links are passed by reference, so
    // visit can clear them in place.
    return skeletonDetail::releaseStrayBones(
        _bones,
        [](HierarchicalBone* bone, auto& visit)
        {
            visit(bone->_father);
            for (HierarchicalBone*& child : bone->_children)
                visit(child);
        },
        [this](auto& visit) { visit(_rootBone); },
        [](HierarchicalBone* bone)
        {
            Array<HierarchicalBone*>& children = bone->_children;
            // Children cleared by visit are removed. The bone's caches are all marked stale
            // because its links may have changed.
            children.erase(std::remove(children.begin(), children.end(), nullptr), children.end());
            bone->_stale = HierarchicalBone::AllStale;
        });
}

// Cycle sort that moves each bone to the position equal to its index. Example: indices [2, 0, 1]
// at i = 0 swap with slot 2, giving [1, 0, 2], then with slot 1, giving [0, 1, 2]. It needs
// non-null bones whose indices form a permutation of the positions. A repeated index would
// otherwise keep swapping forever; the assert stops that case. Returns whether any bone moved.
bool HierarchicalSkeletonDescription::sortBonesByIndex()
{
    bool moved = false;
    for (size_t i = 0; i < _bones.size(); ++i)
    {
        // Each swap puts one bone at its final place: at most n swaps in all.
        while (_bones[i]->getSpecificBoneIndex() != static_cast<int>(i))
        {
            int target = _bones[i]->getSpecificBoneIndex();
            MVL_ASSERT_MSG(target >= 0 && static_cast<size_t>(target) < _bones.size() &&
                               _bones[target]->getSpecificBoneIndex() != target,
                           "sortBonesByIndex needs a valid skeleton description");
            std::swap(_bones[i], _bones[target]);
            moved = true;
        }
    }
    return moved;
}

HierarchicalBone* HierarchicalSkeletonDescription::addBone(const char* name,
                                                           HierarchicalBone* father,
                                                           const Vector3& relativePos,
                                                           const Quaternion& localOri)
{
    // The index is the current count, so it equals the position as long as bones are only
    // appended.
    HierarchicalBone* bone =
        new HierarchicalBone(name, father, relativePos, localOri, static_cast<int>(_bones.size()));
    // Only the first fatherless bone added to a rootless description becomes the root. The
    // breadth-first order is not updated; call initSortedBones after adding.
    if (father == nullptr && _rootBone == nullptr)
        _rootBone = bone;
    _bones.push_back(bone);
    return bone;
}

// Returns the position of the first bone with that name, skipping null entries, or -1 when there
// is none.
int HierarchicalSkeletonDescription::findBoneIndex(const char* name) const
{
    for (size_t i = 0; i < _bones.size(); ++i)
        if (_bones[i] != nullptr && _bones[i]->getName() == name)
            return static_cast<int>(i);
    return -1;
}

// Walks the branch below top depth-first, each father before its children. Each world position is
// projected on each axis, giving the mean, minimum and maximum per axis. Example: x = 0, 2, 4 on
// axis (1, 0, 0) gives mean 2, min 0, max 4. The axes are used as given, so a longer axis scales
// the values. A null top gives zeros everywhere.
void getPlanesValuesOnHierarchy(float& mean1, float& min1, float& max1, float& mean2, float& min2,
                                float& max2, float& mean3, float& min3, float& max3,
                                const HierarchicalBone* top, const Vector3& axis1,
                                const Vector3& axis2, const Vector3& axis3)
{
    const Vector3* axes[3] = {&axis1, &axis2, &axis3};
    float* means[3] = {&mean1, &mean2, &mean3};
    float* mins[3] = {&min1, &min2, &min3};
    float* maxs[3] = {&max1, &max2, &max3};
    float sums[3] = {0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 3; ++k)
    {
        *mins[k] = FLT_MAX;
        *maxs[k] = -FLT_MAX;
    }
    size_t count = 0;
    std::vector<const HierarchicalBone*> pending;
    if (top != nullptr)
        pending.push_back(top);
    while (!pending.empty())
    {
        const HierarchicalBone* bone = pending.back();
        pending.pop_back();
        const Vector3& position = bone->getWorldPosUnscaled();
        for (int k = 0; k < 3; ++k)
        {
            float value = position.dot(*axes[k]);
            sums[k] += value;
            *mins[k] = std::min(*mins[k], value);
            *maxs[k] = std::max(*maxs[k], value);
        }
        ++count;
        // Pushed last first, so that children are visited in list order.
        const Array<HierarchicalBone*>& children = bone->getChildren();
        for (size_t i = children.size(); i-- > 0;)
            pending.push_back(children[i]);
    }
    for (int k = 0; k < 3; ++k)
    {
        *means[k] = count != 0 ? sums[k] / static_cast<float>(count) : 0.0f;
        // Without any bone, the FLT_MAX sentinels are replaced by zeros.
        if (count == 0)
            *mins[k] = *maxs[k] = 0.0f;
    }
}

} // namespace mvl
