// The version-0 skeleton classes: attribute tables, ownership and the structural check.
#include "mvlCore/animation/mvlHierarchicalSkeletonDescriptionV0.h"

#include "mvlCore/animation/mvlBoneReadScope.h"
#include "mvlCore/animation/mvlSkeletonValidationPrivate.h"
#include "mvlCore/system/inspection/mvlAttribute.h"
#include "mvlCore/system/log/mvlLog.h"

#include <algorithm>
#include <vector>

namespace mvl
{

MVL_DEFINE_RTTI(HierarchicalBoneV0, "mvl::HierarchicalBoneV0",
                "885b17a4-48af-4ff4-bfa8-b5766ea0f670", &HierarchicalBoneV0::addAttributes)

void HierarchicalBoneV0::addAttributes()
{
    // clang-format off
    AttributeTable<HierarchicalBoneV0>()
        .member("name",              &HierarchicalBoneV0::_name)
        .member("relativePos",       &HierarchicalBoneV0::_relativePos)
        .member("baseLocalOri",      &HierarchicalBoneV0::_baseLocalOri)
        .member("preRotation",       &HierarchicalBoneV0::_preRotation)
        .member("father",            &HierarchicalBoneV0::_father)
        .member("children",          &HierarchicalBoneV0::_children)
        .member("specificBoneIndex", &HierarchicalBoneV0::_specificBoneIndex);
    // clang-format on
}

HierarchicalBoneV0::HierarchicalBoneV0()
{
    // Each bone made here is reported to BoneReadScope, and each destroyed one in the destructor,
    // so the two notes bracket every bone's lifetime, including bones that a stream creates and
    // links but never lists.
    BoneReadScope::noteMade(this);
}

HierarchicalBoneV0::~HierarchicalBoneV0()
{
    BoneReadScope::noteDeleted(this);
}

MVL_DEFINE_RTTI(HierarchicalSkeletonDescriptionV0, "mvl::HierarchicalSkeletonDescriptionV0",
                "e57e4f19-c3b3-4a37-a4f1-9bb2e3a9f5c3",
                &HierarchicalSkeletonDescriptionV0::addAttributes)

void HierarchicalSkeletonDescriptionV0::addAttributes()
{
    // clang-format off
    AttributeTable<HierarchicalSkeletonDescriptionV0>()
        .member("name",     &HierarchicalSkeletonDescriptionV0::_name)
        .member("rootBone", &HierarchicalSkeletonDescriptionV0::_rootBone)
        .owned ("bones",    &HierarchicalSkeletonDescriptionV0::_bones);
    // clang-format on
}

HierarchicalSkeletonDescriptionV0::~HierarchicalSkeletonDescriptionV0()
{
    // The qualified call names this class's clear outright. Inside a destructor a virtual call
    // would reach no further anyway, because any override's object is already gone.
    HierarchicalSkeletonDescriptionV0::clear();
}

void HierarchicalSkeletonDescriptionV0::clear()
{
    // A damaged file may list a bone twice: delete each once.
    std::vector<HierarchicalBoneV0*> owned(_bones.begin(), _bones.end());
    // Sorting brings repeated pointers next to each other, and unique then keeps one of each. For
    // example, the list {A, B, A} becomes {A, A, B} and then {A, B}, so A is deleted once. A null
    // entry is harmless because deleting null does nothing.
    std::sort(owned.begin(), owned.end());
    owned.erase(std::unique(owned.begin(), owned.end()), owned.end());
    for (HierarchicalBoneV0* bone : owned)
        delete bone;
    // The list is emptied only after the deletes, so it never keeps pointers to freed bones.
    _bones.clear();
    _name = "";
    _rootBone = nullptr;
}

HierarchicalBoneV0* HierarchicalSkeletonDescriptionV0::addBone(const char* name,
                                                               HierarchicalBoneV0* father,
                                                               const Vector3& relativePos,
                                                               const Quaternion& baseLocalOri)
{
    HierarchicalBoneV0* bone = new HierarchicalBoneV0();
    bone->_name = name;
    bone->_relativePos = relativePos;
    bone->_baseLocalOri = baseLocalOri;
    bone->_father = father;
    // The index is the list size before the push, so the k-th bone added (counting from 0) gets
    // index k and sits at position k. The third bone, for instance, gets 2.
    bone->_specificBoneIndex = static_cast<int>(_bones.size());
    // A bone with a father never becomes the root. A fatherless bone added while a root exists
    // stays unattached and will fail the path-to-root check.
    if (father != nullptr)
        father->_children.push_back(bone);
    else if (_rootBone == nullptr)
        _rootBone = bone;
    _bones.push_back(bone);
    return bone;
}

bool HierarchicalSkeletonDescriptionV0::isSkeletonDescriptionValid(bool verbose) const
{
    // Problems are gathered rather than logged by the check itself, so verbose alone decides
    // whether they reach the log.
    std::vector<std::string> messages;
    bool valid = skeletonDetail::checkSkeleton<false>(
        _bones, static_cast<const HierarchicalBoneV0*>(_rootBone), messages);
    if (verbose)
        for (const std::string& message : messages)
            MVL_LOG_ERROR(message);
    return valid;
}

} // namespace mvl
