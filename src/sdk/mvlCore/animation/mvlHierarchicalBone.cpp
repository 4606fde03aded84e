// HierarchicalBone: links, cached queries and the shape comparisons of the bone tree.
#include "mvlCore/animation/mvlHierarchicalBone.h"

#include "mvlCore/animation/mvlBoneReadScope.h"
#include "mvlCore/system/inspection/mvlAttribute.h"
#include "mvlCore/system/log/mvlLog.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace mvl
{

// Registers the type under this name and identifier, with addAttributes declaring its attributes;
// father and children go through accessors, so links read from a file pass through setFather and
// setChildren.
MVL_DEFINE_RTTI(HierarchicalBone, "mvl::HierarchicalBone", "6672f096-b5ec-4aa2-9aa0-d22c546913f3",
                &HierarchicalBone::addAttributes)

void HierarchicalBone::addAttributes()
{
    // clang-format off
    AttributeTable<HierarchicalBone>()
        .member   ("name",              &HierarchicalBone::_name)
        .accessors("relativePos",       &HierarchicalBone::getLocalPosUnscaled,
                                        &HierarchicalBone::setLocalPos)
        .accessors("localOri",          &HierarchicalBone::getLocalOri,
                                        &HierarchicalBone::setLocalOri)
        .accessors("father",            &HierarchicalBone::touchFather,
                                        &HierarchicalBone::setFatherFromFile)
        .accessors("children",          &HierarchicalBone::getChildren,
                                        &HierarchicalBone::setChildren)
        .member   ("specificBoneIndex", &HierarchicalBone::_specificBoneIndex);
    // clang-format on
}

// Only this constructor reports the new bone to BoneReadScope; the others, and the copies
// copyBranchFrom makes, do not.
HierarchicalBone::HierarchicalBone() : _name("DefaultHierarchicalBoneName")
{
    BoneReadScope::noteMade(this);
}

HierarchicalBone::HierarchicalBone(const char* name) : _name(name) {}

HierarchicalBone::HierarchicalBone(const char* name, HierarchicalBone* father,
                                   int specificBoneIndex)
    : _name(name), _specificBoneIndex(specificBoneIndex)
{
    // Joins the father's child list and marks depth and world transforms stale; a null father only
    // marks them.
    setFather(father);
}

HierarchicalBone::HierarchicalBone(const char* name, HierarchicalBone* father,
                                   const Vector3& relativePos, const Quaternion& localOri,
                                   int specificBoneIndex)
    : _name(name), _relativePosition(relativePos), _localOrientation(localOri),
      _specificBoneIndex(specificBoneIndex)
{
    setFather(father);
}

// Copies the whole branch of other under the given father; only this bone's father link is set,
// and the father's child list is not changed here.
HierarchicalBone::HierarchicalBone(const HierarchicalBone& other, HierarchicalBone* father)
    : _father(father)
{
    copyBranchFrom(other);
}

// Keeps other's father pointer without joining that father's child list.
HierarchicalBone::HierarchicalBone(const HierarchicalBone& other) : _father(other._father)
{
    copyBranchFrom(other);
}

HierarchicalBone::~HierarchicalBone()
{
    BoneReadScope::noteDeleted(this);
}

void HierarchicalBone::copyBranchFrom(const HierarchicalBone& other)
{
    // Iterative, so that a long chain does not exhaust the stack.
    std::vector<std::pair<const HierarchicalBone*, HierarchicalBone*>> pending{{&other, this}};
    while (!pending.empty())
    {
        // Each pair holds a source bone and its copy; popping from the back makes the walk depth
        // first, while each copied child list still follows the source order.
        auto [source, copy] = pending.back();
        pending.pop_back();
        copy->_name = source->_name;
        copy->_relativePosition = source->_relativePosition;
        copy->_localOrientation = source->_localOrientation;
        copy->_specificBoneIndex = source->_specificBoneIndex;
        copy->_children.reserve(source->_children.size());
        for (const HierarchicalBone* child : source->_children)
        {
            // The child copy starts with an empty name and gets its real fields when its pair is
            // popped.
            HierarchicalBone* childCopy = new HierarchicalBone("");
            childCopy->_father = copy;
            copy->_children.push_back(childCopy);
            pending.emplace_back(child, childCopy);
        }
    }
}

// ---- tree ----

bool HierarchicalBone::isAncestorOf(const HierarchicalBone* bone) const
{
    // Father links never form a cycle (setFather refuses one), so the walk ends.
    for (const HierarchicalBone* b = bone; b != nullptr; b = b->_father)
        if (b == this)
            return true;
    return false;
}

bool HierarchicalBone::setFather(HierarchicalBone* f)
{
    // A bone without children can only be its own descendant.
    if (f != nullptr && (f == this || (!_children.empty() && isAncestorOf(f))))
    {
        MVL_LOG_WARNING("The bone " << _name << " cannot take " << f->_name
                                    << " as its father: that bone is itself or one of its "
                                       "descendants.");
        return false;
    }
    // removeChild drops this bone from the old father's list and nulls the link, which is
    // overwritten just below.
    if (_father != nullptr)
        _father->removeChild(this);
    _father = f;
    if (f != nullptr)
    {
        f->_children.push_back(this);
        // Marks the new father's signature and that of its own father stale, and the heights from
        // the new father up.
        f->childrenChanged();
    }
    // The whole branch below moves, so every bone in it gets new depths and world transforms.
    markStaleDownwards(DepthStale | WorldStale);
    return true;
}

void HierarchicalBone::setFatherFromFile(HierarchicalBone* f)
{
    // The result is dropped: a file link that would make a cycle leaves the bone where it was,
    // with only the warning.
    setFather(f);
}

void HierarchicalBone::removeChild(HierarchicalBone* c)
{
    // Only the first matching entry is removed.
    for (size_t i = 0; i < _children.size(); ++i)
    {
        if (_children[i] != c)
            continue;
        _children.erase(_children.begin() + i);
        // A null entry can be matched and removed, but it has no link to clear.
        if (c != nullptr)
        {
            c->_father = nullptr;
            c->markStaleDownwards(DepthStale | WorldStale);
        }
        break;
    }
    // Runs whether or not c was found, so the signatures and heights are marked stale either way.
    childrenChanged();
}

void HierarchicalBone::setChildren(const Array<HierarchicalBone*>& children)
{
    // The list may be this bone's own: work on a copy.
    Array<HierarchicalBone*> attached(children);
    // Former children are detached directly rather than through removeChild, so childrenChanged
    // runs once instead of once per child.
    for (HierarchicalBone* former : _children)
    {
        former->_father = nullptr;
        former->markStaleDownwards(DepthStale | WorldStale);
    }
    _children.clear();
    childrenChanged();
    // Each child goes through setFather, which takes it off any other father's list and refuses,
    // with a warning, this bone or one of its ancestors; nulls are skipped.
    for (HierarchicalBone* child : attached)
        if (child != nullptr)
            child->setFather(this);
}

// This bone's signature lists its children's child counts and its father's signature lists this
// bone's child count, so both go stale; the height of this bone and every ancestor may change too.
void HierarchicalBone::childrenChanged()
{
    _stale |= SignatureStale;
    if (_father != nullptr)
        _father->_stale |= SignatureStale;
    markHeightStaleUpwards();
}

void HierarchicalBone::markHeightStaleUpwards()
{
    // Stops at the first bone already marked: a bone is only marked together with all its
    // ancestors, and height() clears a bone only with its stale descendants, so that bone's
    // ancestors are marked already.
    for (HierarchicalBone* b = this; b != nullptr && (b->_stale & HeightStale) == 0; b = b->_father)
        b->_stale |= HeightStale;
}

void HierarchicalBone::markStaleDownwards(uint8_t flag)
{
    // A bone already holding every bit of flag has its whole branch holding them, since a fresh
    // bone always has fresh ancestors; so both this early return and the skip below prune.
    if ((_stale & flag) == flag)
        return;
    std::vector<HierarchicalBone*> pending{this};
    while (!pending.empty())
    {
        HierarchicalBone* b = pending.back();
        pending.pop_back();
        if ((b->_stale & flag) == flag)
            continue; // its descendants are stale already
        b->_stale |= flag;
        pending.insert(pending.end(), b->_children.begin(), b->_children.end());
    }
}

// ---- transforms ----

void HierarchicalBone::setLocalPos(const Vector3& position)
{
    _relativePosition = position;
    setCacheDirty();
}

void HierarchicalBone::setLocalOri(const Quaternion& q)
{
    // Orientations are kept normalized, which lets setWorldPos and setWorldOri invert the father's
    // orientation with a conjugate.
    _localOrientation = q.getNormalized();
    setCacheDirty();
}

void HierarchicalBone::setWorldPos(const Vector3& p)
{
    // Undoes world = fatherWorldPos + fatherWorldOri * relative. Example: a father at (1,0,0) with
    // identity orientation and p = (1,2,0) give a relative position of (0,2,0).
    if (_father != nullptr)
        _relativePosition =
            _father->getWorldOri().getConjugate() * (p - _father->getWorldPosUnscaled());
    else
        _relativePosition = p;
    setCacheDirty();
}

void HierarchicalBone::setWorldOri(const Quaternion& q)
{
    // World orientation is fatherWorld * local, so local = conjugate(fatherWorld) * q; a root's
    // local orientation is q itself.
    Quaternion local = _father != nullptr ? _father->getWorldOri().getConjugate() * q : q;
    _localOrientation = local.normalizeSelf();
    setCacheDirty();
}

void HierarchicalBone::setCacheDirty()
{
    // Position and orientation changes leave depth, height and signatures alone: only the world
    // transforms of the branch go stale.
    markStaleDownwards(WorldStale);
}

const Vector3& HierarchicalBone::getWorldPosUnscaled() const
{
    // The cached value is refreshed here on demand; the reference points at the member, so it
    // shows later refreshes too.
    computeCache();
    return _worldPosition;
}

const Quaternion& HierarchicalBone::getWorldOri() const
{
    computeCache();
    return _worldOrientation;
}

void HierarchicalBone::computeCache() const
{
    if ((_stale & WorldStale) == 0)
        return;
    // A fresh bone has fresh ancestors: climb to the first fresh one, then compute downwards.
    std::vector<const HierarchicalBone*> chain;
    // Stops at the first fresh ancestor or above the root. Example: R fresh, A and B stale, R→A→B:
    // called on B, the chain is [B, A]; A is computed from R, then B from A.
    for (const HierarchicalBone* b = this; b != nullptr && (b->_stale & WorldStale) != 0;
         b = b->_father)
        chain.push_back(b);
    for (size_t i = chain.size(); i-- > 0;)
    {
        const HierarchicalBone* b = chain[i];
        // The top of the chain is either a root, which takes its local values, or a bone whose
        // father is fresh.
        if (b->_father == nullptr)
        {
            b->_worldPosition = b->_relativePosition;
            b->_worldOrientation = b->_localOrientation;
        }
        else
        {
            const HierarchicalBone* f = b->_father;
            b->_worldPosition = f->_worldPosition + f->_worldOrientation * b->_relativePosition;
            b->_worldOrientation = f->_worldOrientation * b->_localOrientation;
        }
        b->_stale &= ~WorldStale;
    }
}

// ---- shape queries ----

int HierarchicalBone::depth() const
{
    // Same pattern as computeCache: collect stale bones up to the first fresh one, then number
    // downwards.
    if ((_stale & DepthStale) == 0)
        return _depth;
    std::vector<const HierarchicalBone*> chain;
    const HierarchicalBone* b = this;
    for (; b != nullptr && (b->_stale & DepthStale) != 0; b = b->_father)
        chain.push_back(b);
    // A root's depth comes out as 0. Example: a fresh root at depth 0 and a stale chain [C, B]
    // under it give B 1 and C 2.
    int d = b != nullptr ? b->_depth : -1;
    for (size_t i = chain.size(); i-- > 0;)
    {
        chain[i]->_depth = ++d;
        chain[i]->_stale &= ~DepthStale;
    }
    return _depth;
}

// Height is 0 for a leaf and one more than the highest child otherwise.
int HierarchicalBone::height() const
{
    if ((_stale & HeightStale) == 0)
        return _height;
    // Post-order over the stale part: a fresh bone has fresh descendants.
    std::vector<std::pair<const HierarchicalBone*, size_t>> pending{{this, 0}};
    while (!pending.empty())
    {
        auto& [b, next] = pending.back();
        if (next < b->_children.size())
        {
            const HierarchicalBone* child = b->_children[next++];
            // Only stale children are visited; a fresh child's cached height is used as it is.
            if ((child->_stale & HeightStale) != 0)
                pending.emplace_back(child, 0);
            // Continue at once: emplace_back may grow the vector, after which the b and next
            // references no longer name the top entry.
            continue;
        }
        int h = 0;
        for (const HierarchicalBone* child : b->_children)
            h = std::max(h, child->_height + 1);
        b->_height = h;
        b->_stale &= ~HeightStale;
        pending.pop_back();
    }
    return _height;
}

// The signature is this bone's children's child counts in ascending order. Example: children with
// 2, 0 and 1 children give [0, 1, 2].
const PODArray<int>& HierarchicalBone::getChildCountSignature() const
{
    if ((_stale & SignatureStale) != 0)
    {
        _signature.clear();
        for (const HierarchicalBone* child : _children)
            _signature.push_back(static_cast<int>(child->_children.size()));
        std::sort(_signature.begin(), _signature.end());
        _stale &= ~SignatureStale;
    }
    return _signature;
}

namespace
{

bool positionsClose(const Vector3& a, const Vector3& b)
{
    // Each coordinate may differ by at most 1e-5.
    const float eps = 1e-5f;
    return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps &&
           std::fabs(a.z - b.z) <= eps;
}

/// Children ordered by name, children of one name kept in list order.
std::vector<const HierarchicalBone*> childrenByName(const HierarchicalBone& bone)
{
    std::vector<const HierarchicalBone*> sorted(bone.getChildren().begin(),
                                                bone.getChildren().end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const HierarchicalBone* a, const HierarchicalBone* b)
                     { return a->getName() < b->getName(); });
    return sorted;
}

} // namespace

// Walks both branches together. Two bones match when names, relative positions and orientations
// agree within 1e-5, fathers' names agree when both have a father, and child counts agree; a top
// with a father and one without are not compared on fathers.
bool HierarchicalBone::similar(const HierarchicalBone& other) const
{
    std::vector<std::pair<const HierarchicalBone*, const HierarchicalBone*>> pending{
        {this, &other}};
    while (!pending.empty())
    {
        auto [a, b] = pending.back();
        pending.pop_back();
        if (!(a->_name == b->_name) || !positionsClose(a->_relativePosition, b->_relativePosition))
            return false;
        // q and -q stand for the same rotation, so either sign passes.
        if (!a->_localOrientation.approxEqual(b->_localOrientation, 1e-5f) &&
            !a->_localOrientation.approxEqual(-b->_localOrientation, 1e-5f))
            return false;
        if (a->_father != nullptr && b->_father != nullptr &&
            !(a->_father->_name == b->_father->_name))
            return false;
        if (a->_children.size() != b->_children.size())
            return false;
        // Groups by name pair up when the sorted name sequences agree; the members of a group
        // pair in child-list order.
        std::vector<const HierarchicalBone*> childrenA = childrenByName(*a);
        std::vector<const HierarchicalBone*> childrenB = childrenByName(*b);
        // Example: children named x, y, x against y, x, x sort to x, x, y on both sides, and the
        // two x pairs follow each list's order.
        for (size_t i = 0; i < childrenA.size(); ++i)
        {
            if (!(childrenA[i]->_name == childrenB[i]->_name))
                return false;
            pending.emplace_back(childrenA[i], childrenB[i]);
        }
    }
    return true;
}

// Fills levels with the branch below this bone by depth: levels[0] holds only this bone, levels[k]
// the bones k steps below.
void HierarchicalBone::getSubNodes(Array<MvlSet<const HierarchicalBone*>>& levels) const
{
    levels.clear();
    std::vector<const HierarchicalBone*> level{this};
    while (!level.empty())
    {
        MvlSet<const HierarchicalBone*>& set = levels.emplace_back();
        std::vector<const HierarchicalBone*> next;
        for (const HierarchicalBone* b : level)
        {
            set.insert(b);
            next.insert(next.end(), b->_children.begin(), b->_children.end());
        }
        level.swap(next);
    }
}

// Replaces the set with the leaves of the branches below its bones; a bone without children is its
// own leaf, and a leaf reached from two starts is stored once. An empty set stays empty.
void HierarchicalBone::getLeaves(MvlSet<const HierarchicalBone*>& bones)
{
    MvlSet<const HierarchicalBone*> leaves;
    std::vector<const HierarchicalBone*> pending;
    for (const HierarchicalBone* start : bones)
    {
        pending.push_back(start);
        while (!pending.empty())
        {
            const HierarchicalBone* b = pending.back();
            pending.pop_back();
            if (b->_children.empty())
                leaves.insert(b);
            else
                pending.insert(pending.end(), b->_children.begin(), b->_children.end());
        }
    }
    bones = std::move(leaves);
}

namespace
{

/// The bones of the branch below `top` level by level (level 0 = {top}).
std::vector<std::vector<const HierarchicalBone*>> branchLevels(const HierarchicalBone* top)
{
    std::vector<std::vector<const HierarchicalBone*>> levels;
    std::vector<const HierarchicalBone*> level{top};
    while (!level.empty())
    {
        std::vector<const HierarchicalBone*> next;
        for (const HierarchicalBone* b : level)
            next.insert(next.end(), b->getChildren().begin(), b->getChildren().end());
        levels.push_back(std::move(level));
        level = std::move(next);
    }
    return levels;
}

using Signature = std::vector<int>;

Signature signatureOf(const HierarchicalBone* b)
{
    const PODArray<int>& s = b->getChildCountSignature();
    return Signature(s.begin(), s.end());
}

} // namespace

bool HierarchicalBone::isomorphic(const HierarchicalBone* a, const HierarchicalBone* b)
{
    // Two nulls count as equal, a null and a bone do not.
    if (a == nullptr || b == nullptr)
        return a == b;
    // The cached heights reject branches of different height before any level lists are built.
    if (a->height() != b->height())
        return false;
    std::vector<std::vector<const HierarchicalBone*>> levelsA = branchLevels(a);
    std::vector<std::vector<const HierarchicalBone*>> levelsB = branchLevels(b);
    if (levelsA.size() != levelsB.size())
        return false;
    // Pairing each bone of b's level with an unpaired bone of a's level of equal signature
    // succeeds exactly when the two levels hold the same multiset of signatures.
    for (size_t k = 0; k < levelsA.size(); ++k)
    {
        if (levelsA[k].size() != levelsB[k].size())
            return false;
        std::vector<Signature> signaturesA;
        std::vector<Signature> signaturesB;
        for (const HierarchicalBone* bone : levelsA[k])
            signaturesA.push_back(signatureOf(bone));
        for (const HierarchicalBone* bone : levelsB[k])
            signaturesB.push_back(signatureOf(bone));
        std::sort(signaturesA.begin(), signaturesA.end());
        std::sort(signaturesB.begin(), signaturesB.end());
        if (signaturesA != signaturesB)
            return false;
    }
    return true;
}

namespace
{

/// The branch below one bone, numbered in breadth-first order, with a shape number per bone:
/// two bones have the same shape number exactly when their branches are the same tree up to
/// the order of children.
struct Branch
{
    std::vector<const HierarchicalBone*> bones;
    std::vector<int> father; // position of the father, -1 for the top
    std::vector<int> shape;

    // Numbers bones breadth-first, so each bone comes after its father, then gives each bone the
    // number of its sorted list of child shape numbers, new lists getting the next number.
    // Example: for a top with two leaf children, both leaves get key [] and shape 0, the top key
    // [0, 0] and shape 1.
    explicit Branch(const HierarchicalBone* top)
    {
        bones.push_back(top);
        father.push_back(-1);
        for (size_t i = 0; i < bones.size(); ++i)
        {
            for (const HierarchicalBone* child : bones[i]->getChildren())
            {
                bones.push_back(child);
                father.push_back(static_cast<int>(i));
            }
        }
        // Children come after their father: number the shapes from the last bone back.
        std::vector<std::vector<int>> childShapes(bones.size());
        shape.assign(bones.size(), 0);
        std::map<std::vector<int>, int> shapes;
        for (size_t i = bones.size(); i-- > 0;)
        {
            std::vector<int>& key = childShapes[i];
            std::sort(key.begin(), key.end());
            // The new number is the map's size before the insertion; a key seen before keeps its
            // first number.
            shape[i] =
                shapes.emplace(std::move(key), static_cast<int>(shapes.size())).first->second;
            if (father[i] >= 0)
                childShapes[father[i]].push_back(shape[i]);
        }
    }

    // Orders positions by specific bone index, ties by breadth-first position.
    bool byIndex(int a, int b) const
    {
        int ia = bones[a]->getSpecificBoneIndex();
        int ib = bones[b]->getSpecificBoneIndex();
        return ia != ib ? ia < ib : a < b;
    }
};

/// A group of equally shaped branches (positions in the Branch, in ascending bone index); a
/// member that climbed to its father is no longer alive.
struct ShapeGroup
{
    std::vector<int> members;
    std::vector<char> alive;
};

} // namespace

// Finds groups of equally shaped branches that stand in different places, climbing each group to
// the highest fathers that still pair up; returns true when at least one group was output.
bool HierarchicalBone::isomorphicSubBranches(const HierarchicalBone* bone, Array<BoneGroup>& groups)
{
    groups.clear();
    if (bone == nullptr)
        return false;
    const Branch branch(bone);
    const int n = static_cast<int>(branch.bones.size());
    auto sortByIndex = [&](std::vector<int>& members) {
        std::sort(members.begin(), members.end(),
                  [&](int a, int b) { return branch.byIndex(a, b); });
    };

    std::vector<ShapeGroup> found;
    // Where each bone stands: (group, slot) pairs.
    std::vector<std::vector<std::pair<int, int>>> memberships(n);
    // Sorts the members by bone index, records each one's slot so that climbing can later mark it
    // dead in every group that holds it, and returns the new group's number.
    auto addGroup = [&](std::vector<int> members)
    {
        sortByIndex(members);
        int g = static_cast<int>(found.size());
        for (size_t slot = 0; slot < members.size(); ++slot)
            memberships[members[slot]].emplace_back(g, static_cast<int>(slot));
        std::vector<char> alive(members.size(), 1);
        found.push_back({std::move(members), std::move(alive)});
        return g;
    };

    std::vector<int> leaves;
    for (int i = 0; i < n; ++i)
        if (branch.bones[i]->getChildren().empty())
            leaves.push_back(i);
    // The first group holds every leaf of the branch; a top without children makes a group of one,
    // which is never output.
    std::vector<int> toProcess{addGroup(std::move(leaves))};

    // Each round processes the groups the previous round added, until a round adds none.
    while (!toProcess.empty())
    {
        std::vector<int> added;
        for (int g : toProcess)
        {
            // Members pair with a member of another father when both fathers have the same
            // shape (the members share theirs already): bucket them by their father's shape.
            // Fathers have a larger shape than their children, so the top bone never climbs in.
            std::vector<int> bucketShapes; // in order of first appearance
            std::map<int, std::vector<int>> buckets;
            for (size_t slot = 0; slot < found[g].members.size(); ++slot)
            {
                int m = found[g].members[slot];
                // Dead members already climbed; the top has no father to climb to.
                if (!found[g].alive[slot] || branch.father[m] < 0)
                    continue;
                int fatherShape = branch.shape[branch.father[m]];
                auto [entry, isNew] = buckets.try_emplace(fatherShape);
                // bucketShapes keeps first-appearance order, so new groups are added in member
                // order rather than in shape order.
                if (isNew)
                    bucketShapes.push_back(fatherShape);
                entry->second.push_back(m);
            }
            std::vector<int> climbed;
            for (int fatherShape : bucketShapes)
            {
                const std::vector<int>& bucket = buckets[fatherShape];
                std::vector<int> fathers;
                for (int m : bucket)
                    fathers.push_back(branch.father[m]);
                std::sort(fathers.begin(), fathers.end());
                fathers.erase(std::unique(fathers.begin(), fathers.end()), fathers.end());
                // Members under one father are only siblings and stay as they are. Example: a top
                // with three leaves keeps the leaf group of three alive, and it is output.
                if (fathers.size() < 2)
                    continue;
                // Example: T with children A and B, each with two leaves: all four leaves share a
                // bucket, fathers {A, B} form a new group, and the leaves die, so only {A, B} is
                // output.
                climbed.insert(climbed.end(), bucket.begin(), bucket.end());
                added.push_back(addGroup(std::move(fathers)));
            }
            // The fathers now stand for the members that climbed.
            for (int m : climbed)
                for (auto [group, slot] : memberships[m])
                    found[group].alive[slot] = 0;
        }
        toProcess.swap(added);
    }

    std::vector<char> inOutput(n, 0);
    auto output = [&](const std::vector<int>& members)
    {
        // Groups of fewer than two are dropped, as is a group whose first member has gone out
        // already.
        if (members.size() < 2 || inOutput[members.front()])
            return;
        BoneGroup& group = groups.emplace_back();
        for (int m : members)
        {
            inOutput[m] = 1;
            group.push_back(branch.bones[m]);
        }
    };
    for (const ShapeGroup& group : found)
    {
        std::vector<int> members;
        for (size_t slot = 0; slot < group.members.size(); ++slot)
            if (group.alive[slot])
                members.push_back(group.members[slot]);
        // Groups of up to three are output whole.
        if (members.size() <= 3)
        {
            output(members);
            continue;
        }
        // Larger groups split by child-count signature, in the order of their first members.
        std::vector<Signature> order;
        std::map<Signature, std::vector<int>> bySignature;
        for (int m : members)
        {
            Signature s = signatureOf(branch.bones[m]);
            auto [entry, isNew] = bySignature.try_emplace(s);
            if (isNew)
                order.push_back(s);
            entry->second.push_back(m);
        }
        for (const Signature& s : order)
            output(bySignature[s]);
    }
    return !groups.empty();
}

// Returns the deepest bone that lies on the path from top, or from the root for a bone not below
// top, to every given bone; fewer than two bones, or any null, gives null.
const HierarchicalBone*
HierarchicalBone::findLowestCommonAncester(const HierarchicalBone* top,
                                           const PODArray<const HierarchicalBone*>& bones)
{
    if (bones.size() < 2)
        return nullptr;
    std::vector<std::vector<const HierarchicalBone*>> paths;
    size_t shortest = SIZE_MAX;
    for (const HierarchicalBone* bone : bones)
    {
        if (bone == nullptr)
            return nullptr;
        // From the bone up to `top` when it is an ancestor, else to the root; then reversed.
        std::vector<const HierarchicalBone*> path;
        for (const HierarchicalBone* b = bone; b != nullptr; b = b->_father)
        {
            path.push_back(b);
            if (b == top)
                break;
        }
        std::reverse(path.begin(), path.end());
        shortest = std::min(shortest, path.size());
        paths.push_back(std::move(path));
    }
    const HierarchicalBone* common = nullptr;
    // Walks the common prefix of the paths. Example: T→A→C and T→A→D give paths [T, A, C] and [T,
    // A, D], which part at index 2, so A is returned; bones A and C give A, since A's path is the
    // shorter.
    for (size_t i = 0; i < shortest; ++i)
    {
        const HierarchicalBone* candidate = paths.front()[i];
        for (const std::vector<const HierarchicalBone*>& path : paths)
            if (path[i] != candidate)
                return common;
        common = candidate;
    }
    return common;
}

} // namespace mvl
