// File-version rendering types: registration, links and copies.
#include "mvlCore/assetManagement/mvlRenderingTypeV0.h"

#include "mvlCore/assetManagement/mvlAssetManagerV0.h"
#include "mvlCore/system/inspection/mvlAttribute.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace mvl
{

// The manager link is exposed as a pointer attribute alongside the name and the weights.
MVL_DEFINE_RTTI(RenderingTypeV0, "RenderingTypeV0", "b5dbdf37-b8d9-4d5c-8779-b541d58649e2",
                &RenderingTypeV0::addAttributes)
void RenderingTypeV0::addAttributes()
{
    // clang-format off
    AttributeTable<RenderingTypeV0>()
        .member("name",         &RenderingTypeV0::_name)
        .member("assetWeights", &RenderingTypeV0::_assetWeights)
        .member("assetManager", &RenderingTypeV0::_assetManager);
    // clang-format on
}

// Version 1 adds the parent and children links to the attributes of version 0.
MVL_DEFINE_RTTI(RenderingTypeV1, "RenderingTypeV1", "88cebf75-c657-419f-b159-5e6b78b53943",
                &RenderingTypeV1::addAttributes)
void RenderingTypeV1::addAttributes()
{
    // clang-format off
    AttributeTable<RenderingTypeV1>()
        .member("name",         &RenderingTypeV1::_name)
        .member("assetWeights", &RenderingTypeV1::_assetWeights)
        .member("assetManager", &RenderingTypeV1::_assetManager)
        .member("parent",       &RenderingTypeV1::_parent)
        .member("children",     &RenderingTypeV1::_children);
    // clang-format on
}

// Removes every occurrence of this type from its parent's children. A self-parent is skipped. Only
// children whose _parent still points here lose their parent; a child already reparented elsewhere
// is left alone.
RenderingTypeV1::~RenderingTypeV1()
{
    if (_parent != nullptr && _parent != this)
    {
        Array<RenderingTypeV1*>& siblings = _parent->_children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    for (RenderingTypeV1* child : _children)
        if (child != nullptr && child->_parent == this)
            child->_parent = nullptr;
}

// The manager link, the parent and the children are left untouched.
void RenderingTypeV1::createFromV0(const RenderingTypeV0& old)
{
    _name = old._name;
    _assetWeights = old._assetWeights;
}

// `copies` maps each original to its copy, and copyOf records every copy it makes. For example,
// with A → [B] and B → [A], the copy of A gets a child B'; when B is popped, A is already in
// `copies` and is skipped. The loop therefore ends even when the children lists form a cycle.
RenderingTypeV1* RenderingTypeV1::duplicateWithChildren(const RenderingTypeV1& source)
{
    std::unordered_map<const RenderingTypeV1*, RenderingTypeV1*> copies;
    auto copyOf = [&copies](const RenderingTypeV1& type)
    {
        RenderingTypeV1* copy = new RenderingTypeV1();
        copy->_name = type._name;
        copy->_assetWeights = type._assetWeights;
        copies.emplace(&type, copy);
        return copy;
    };
    RenderingTypeV1* root = copyOf(source);
    // Explicit stack: a chain of children read from a file is as deep as the file allows.
    std::vector<const RenderingTypeV1*> pending{&source};
    while (!pending.empty())
    {
        const RenderingTypeV1* type = pending.back();
        pending.pop_back();
        // The lookup always finds a copy, because each type is copied before it is pushed.
        RenderingTypeV1* copy = copies[type];
        for (const RenderingTypeV1* child : type->_children)
        {
            if (child == nullptr || copies.count(child) != 0)
                continue;
            RenderingTypeV1* childCopy = copyOf(*child);
            // The parent of a copy is the copy of whichever type reached it first, which is not
            // necessarily the copy of its own _parent.
            childCopy->_parent = copy;
            copy->_children.push_back(childCopy);
            pending.push_back(child);
        }
    }
    return root;
}

// Version 2 has only a name and index-based weight overrides; it has no manager link and no
// parent.
MVL_DEFINE_RTTI(RenderingTypeV2, "RenderingTypeV2", "f3944489-8ba7-49c5-aa4a-8795b59ea129",
                &RenderingTypeV2::addAttributes)
void RenderingTypeV2::addAttributes()
{
    // clang-format off
    AttributeTable<RenderingTypeV2>()
        .member("name",            &RenderingTypeV2::_name)
        .member("weightOverrides", &RenderingTypeV2::_weightOverrides);
    // clang-format on
}

} // namespace mvl
