// BoneReadScope: the bones made on a thread while a file is read.
#include "mvlCore/animation/mvlBoneReadScope.h"

#include "mvlCore/animation/mvlHierarchicalBone.h"
#include "mvlCore/animation/mvlHierarchicalSkeletonDescriptionV0.h"
#include "mvlCore/animation/mvlSkeletonValidationPrivate.h"

#include <cstdint>
#include <vector>

namespace mvl
{

namespace
{

/// A set of addresses in one array (open addressing, linear probing, at most half full), so that
/// noting a bone costs no allocation of its own.
class AddressSet
{
public:
    void insert(const void* address);
    void erase(const void* address);
    /// Calls f(address) for every address held.
    template <typename F> void forEach(F f) const
    {
        for (uintptr_t slot : _slots)
            if (slot > kErased)
                f(reinterpret_cast<const void*>(slot));
    }

private:
    static constexpr uintptr_t kErased = 1; // addresses are aligned: 1 is never one
    size_t home(uintptr_t address) const;
    void grow();

    std::vector<uintptr_t> _slots; // 0 empty, kErased erased, else an address
    size_t _used = 0;              // addresses and erased marks
};

size_t AddressSet::home(uintptr_t address) const
{
    // Fibonacci hashing of the address without its alignment bits.
    return static_cast<size_t>(((address >> 4) * 0x9E3779B97F4A7C15ull) >> 32) &
           (_slots.size() - 1);
}

void AddressSet::grow()
{
    std::vector<uintptr_t> old;
    old.swap(_slots);
    _slots.assign(old.empty() ? 64 : old.size() * 2, 0);
    _used = 0;
    for (uintptr_t slot : old)
        if (slot > kErased)
            insert(reinterpret_cast<const void*>(slot));
}

void AddressSet::insert(const void* address)
{
    if (2 * (_used + 1) > _slots.size())
        grow();
    const uintptr_t key = reinterpret_cast<uintptr_t>(address);
    size_t slot = home(key);
    while (_slots[slot] != 0 && _slots[slot] != key)
        slot = (slot + 1) & (_slots.size() - 1);
    if (_slots[slot] == 0)
    {
        _slots[slot] = key;
        ++_used;
    }
}

void AddressSet::erase(const void* address)
{
    if (_slots.empty())
        return;
    const uintptr_t key = reinterpret_cast<uintptr_t>(address);
    for (size_t slot = home(key); _slots[slot] != 0; slot = (slot + 1) & (_slots.size() - 1))
    {
        if (_slots[slot] == key)
        {
            _slots[slot] = kErased; // still counted in _used: probes pass over it
            return;
        }
    }
}

thread_local BoneReadScope* t_innermost = nullptr;

template <typename Bone> size_t deleteMissing(const AddressSet& made, const Array<Bone*>& bones)
{
    const skeletonDetail::BonePositions<Bone> positions(bones);
    std::vector<Bone*> unlisted;
    made.forEach(
        [&](const void* address)
        {
            Bone* bone = static_cast<Bone*>(const_cast<void*>(address));
            if (!positions.contains(bone))
                unlisted.push_back(bone);
        });
    for (Bone* bone : unlisted)
        delete bone; // the destructor takes it out of the set
    return unlisted.size();
}

} // namespace

struct BoneReadScope::Made
{
    AddressSet bones;
    AddressSet bonesV0;
};

BoneReadScope::BoneReadScope() : _made(new Made()), _outer(t_innermost)
{
    t_innermost = this;
}

BoneReadScope::~BoneReadScope()
{
    t_innermost = _outer;
    delete _made;
}

BoneReadScope* BoneReadScope::current()
{
    return t_innermost;
}

size_t BoneReadScope::deleteUnlisted(const Array<HierarchicalBone*>& bones)
{
    return deleteMissing(_made->bones, bones);
}

size_t BoneReadScope::deleteUnlisted(const Array<HierarchicalBoneV0*>& bones)
{
    return deleteMissing(_made->bonesV0, bones);
}

void BoneReadScope::noteMade(HierarchicalBone* bone)
{
    if (t_innermost != nullptr)
        t_innermost->_made->bones.insert(bone);
}

void BoneReadScope::noteMade(HierarchicalBoneV0* bone)
{
    if (t_innermost != nullptr)
        t_innermost->_made->bonesV0.insert(bone);
}

void BoneReadScope::noteDeleted(HierarchicalBone* bone)
{
    for (BoneReadScope* scope = t_innermost; scope != nullptr; scope = scope->_outer)
        scope->_made->bones.erase(bone);
}

void BoneReadScope::noteDeleted(HierarchicalBoneV0* bone)
{
    for (BoneReadScope* scope = t_innermost; scope != nullptr; scope = scope->_outer)
        scope->_made->bonesV0.erase(bone);
}

} // namespace mvl
